/* Resource, command and control ids of the standalone program and its own dialogs, read by the
   C++ code and by the resource compiler (plain #defines only). */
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

/* The I/O setup dialog. */
#define IDD_IO_SETUP 129
#define IDC_IO_RATE_44 1003 /* 44, 48, 88 and 96 kHz: 1003..1006 */
#define IDC_IO_RATE_96 1006
#define IDC_IO_OK 1009
#define IDC_IO_CANCEL 1010
#define IDC_IO_CONTROL_PANEL 1011
#define IDC_IO_BUFFER_SIZE 1041
#define IDC_IO_GRANULARITY 1042
#define IDC_IO_ASIO_GROUP 1043
#define IDC_IO_BUFFER_SIZE_LABEL 1044
#define IDC_IO_GRANULARITY_LABEL 1045
#define IDC_IO_MOUSE 1054
#define IDC_IO_MOUSE_X_LABEL 1055
#define IDC_IO_MOUSE_Y_LABEL 1056
#define IDC_IO_INPUT_PORT 1059
#define IDC_IO_LEFT_OUTPUT 1060
#define IDC_IO_RIGHT_OUTPUT 1061
#define IDC_IO_MOUSE_X 1062
#define IDC_IO_MOUSE_Y 1063
#define IDC_IO_MIDI_CHANNEL 1064
#define IDC_IO_MIDI_INPUT 1102
#define IDC_IO_OUTPUT_DEVICE 1103

/* The keyboard shortcuts dialog. Each row is a type box, a data 1 edit and a data 2 edit on
   three consecutive ids: F2..F8 from IDC_SHORTCUT_F2, F9..F11 from IDC_SHORTCUT_F9, the rows with
   Shift from IDC_SHORTCUT_SHIFT_F2, up to IDC_SHORTCUT_LAST. */
#define IDD_KEYBOARD_SHORTCUTS 182
#define IDC_SHORTCUT_PRESET_BUTTON 4
#define IDC_SHORTCUT_OK 1014
#define IDC_SHORTCUT_F2 1036
#define IDC_SHORTCUT_PRESET 1059
#define IDC_SHORTCUT_F9 1063
#define IDC_SHORTCUT_SHIFT_F2 1072
#define IDC_SHORTCUT_LAST 1101

/* The program changes dialog. */
#define IDD_PROGRAM_CHANGES 161
#define IDC_PROGRAM_CHANGES_LIST 1001
#define IDC_PROGRAM_CHANGES_TREE 1011

/* The issue report dialog and the mail texts. */
#define IDD_ISSUE_REPORT 239
#define IDC_ISSUE_DESCRIPTION 1046
#define IDC_ISSUE_BUG 1047
#define IDC_ISSUE_FEATURE 1048
#define IDC_ISSUE_INCLUDE_LOG 1049
#define IDC_ISSUE_INCLUDE_CONFIGURATION 1050
#define IDC_ISSUE_INCLUDE_PRESET 1051
#define IDC_ISSUE_SEVERITY 1052
#define IDS_MAIL_LOAD_FAILED 61840
#define IDS_MAIL_DLL_INVALID 61841

#endif
