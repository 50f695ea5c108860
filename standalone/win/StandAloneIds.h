/* Resource, command and control ids of the standalone program, read by the C++ code and by the
   resource compiler (plain #defines only). */
#ifndef QV_STANDALONE_IDS_H
#define QV_STANDALONE_IDS_H

/* Resources. */
#define IDS_ABOUTBOX 101
#define IDS_STATUS_PANE 102
#define IDD_STANDALONE_MAIN 108
#define IDR_MAINFRAME 128
#define IDR_MAIN_MENU 130

/* The system menu's About item. */
#define IDM_ABOUTBOX 16

/* Menu commands. */
#define ID_HELP_MANUAL 131
#define ID_HELP_ABOUT 132
#define ID_FILE_OPEN_PRESET 133
#define ID_FILE_NEW_FOLDER 134
#define ID_FILE_SAVE_PRESET_AS 135
#define ID_FILE_EXIT 146
#define ID_EDIT_PRESET_INFO 150
#define ID_EDIT_MIDI_LINKS 151
#define ID_EDIT_TUNING 152
#define ID_EDIT_IO_SETUP 153
#define ID_FILE_SAVE_PRESET 155
#define ID_FILE_SAVE_SECTIONS 159
#define ID_EDIT_PROGRAM_CHANGES 162
#define ID_EDIT_KEYBOARD_SHORTCUTS 195
#define ID_FILE_SET_DEFAULT 238
#define ID_HELP_REPORT_ISSUE 241
#define ID_FILE_DELETE_PRESET 242

/* Controls of the main window. */
#define IDC_EDITOR_WINDOW 1001
#define IDC_PRESET_TREE 1011
#define IDC_TEMPO 1020
#define IDC_PRESET_NAME 1021
#define IDC_OUTPUT_FILE 1022
#define IDC_PROGRAM 1039
#define IDC_RECORD 1040
#define IDC_CHOOSE_OUTPUT_FILE 1053
#define IDC_TEMPO_SPIN 1058
#define IDC_PRESET_SPIN 1059

#endif
