// Resource ids of Kryvon, grouped by resource. Controls are known by these
// numbers throughout the program; statics that nothing addresses are -1.
#pragma once

#define IDC_STATIC (-1)

// ---- icons ------------------------------------------------------------------
#define IDI_PROGRAM 110  // first icon group: the shell's icon of kryvon.exe
#define IDI_MAIN 112     // the main window's own icon

// ---- dialog 101: main window --------------------------------------------------
#define IDD_MAIN 101
#define IDC_QUIT 1001
#define IDC_ABOUT 1002
#define IDC_ENC_START 1004
#define IDC_ENC_STOP 1005
#define IDC_ENC_PAUSE 1006
#define IDC_EDIT_LIST 1007
#define IDC_ENC_FILE_BAR 1008
#define IDC_ENC_TOTAL_BAR 1009
#define IDC_ENC_STATUS 1010
#define IDC_DEC_START 1011
#define IDC_DEC_STOP 1012
#define IDC_DEC_PAUSE 1013
#define IDC_OPEN_ARCHIVE 1014
#define IDC_DEC_STATUS 1015
#define IDC_DEC_FILE_BAR 1016
#define IDC_DEC_TOTAL_BAR 1017
#define IDC_ARCHIVE_PATH 1018

// ---- dialog 103: file list editor ----------------------------------------------
#define IDD_FILE_LIST 103
#define IDC_EDITOR_CLOSE 8
#define IDC_FILE_LIST 1019
#define IDC_ADD_FILES 1020
#define IDC_ADD_FOLDER 1021
#define IDC_DELETE_SELECTION 1022
#define IDC_DELETE_ALL 1023
#define IDC_SAVE_LIST 1024
#define IDC_LOAD_LIST 1025

// ---- dialogs 104 (Key typed twice) and 105 (Key typed once) -------------------------
#define IDD_KEY_TWICE 104
#define IDD_KEY_ONCE 105
#define IDC_KEY 1021
#define IDC_KEY_REPEAT 1023
#define IDC_SHOW_KEY 1022
