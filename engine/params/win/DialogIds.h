/* Resource and control ids of the shared dialogs, read by the C++ code and by the resource
   compiler (plain #defines only). */
#ifndef QV_DIALOG_IDS_H
#define QV_DIALOG_IDS_H

/* Templates and pictures of the plug-in's own module. */
#define IDD_MIDI_LINKS 103
#define IDD_PRESET_INFO 104
#define IDD_TUNING 105
#define IDB_SAVE_PRESET 106
#define IDD_EASY_PARAMETERS 107
#define IDD_ABOUT 109
#define IDD_PARTIAL_PRESET 158

/* Shared by the dialogs that keep presets: the picture button that saves one. */
#define IDC_SAVE_PRESET 4

/* About. */
#define IDC_ABOUT_VERSION 1028
#define IDC_ABOUT_BUILD 1029
#define IDC_ABOUT_DATE 1030

/* Preset information. */
#define IDC_INFO_AUTHOR 101
#define IDC_INFO_COPYRIGHT 102
#define IDC_INFO_DESCRIPTION 103
#define IDC_INFO_CATEGORY1 1001
#define IDC_INFO_CATEGORY2 1060

/* MIDI links. */
#define IDC_LINKS_GROUP 1015
#define IDC_LINKS_PARAMETER 1017
#define IDC_LINKS_CONTROLLER 1018
#define IDC_LINKS_MINIMUM 1019
#define IDC_LINKS_PRESET 1020
#define IDC_LINKS_DELETE 1021
#define IDC_LINKS_NEW 1022
#define IDC_LINKS_MAXIMUM 1023
#define IDC_LINKS_LIST 1024

/* Tuning: 12 note radios, 9 octave radios ("1".."8", "All"), 10 quick radios. */
#define IDC_TUNING_NOTE_FIRST 1025
#define IDC_TUNING_OCTAVE_FIRST 1037
#define IDC_TUNING_QUICK_FIRST 1046
#define IDC_TUNING_UPDOWN 1056
#define IDC_TUNING_NOTE_NAME 1057
#define IDC_TUNING_OFFSET 1058
#define IDC_TUNING_PRESET 1059

/* Easy parameters: 8 slot radios, 8 label edits, 12 parameter lists. */
#define IDC_EASY_PRESET 1059
#define IDC_EASY_SLOT_FIRST 1060
#define IDC_EASY_LABEL_FIRST 1068
#define IDC_EASY_PARAM_FIRST 1076
#define IDC_EASY_GROUP 1088

/* Partial preset section picker. */
#define IDC_PARTIAL_TREE 1089

#endif
