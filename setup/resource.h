// The ids of the installer's resources, shared by setup.rc and the code. A control's id is also
// the id of the interface text it shows (Cancel is the system's IDCANCEL), a menu command's the
// id of its text, and the dialog's the id of its title; texts that belong to no control have ids
// of their own. The resource compiler reads this file too, so the ids stay plain defines.
#pragma once

#define IDI_SETUP 1

#define IDD_SETUP 1000

#define IDC_OK 99
#define IDC_HEADING 1001
#define IDC_EDITION 1002
#define IDC_LANGUAGES 1010
#define IDC_DESTINATION_LABEL 1031
#define IDC_DESTINATION 1032
#define IDC_BROWSE 1033
#define IDC_START_MENU 1041
#define IDC_DESKTOP 1042
#define IDC_QUICK_LAUNCH 1043
#define IDC_STATUS 1047

// The language list's popup menu.
#define IDM_SELECT_ALL 136
#define IDM_DESELECT_ALL 137
#define IDM_INVERT_SELECTION 138

#define IDS_ENGLISH 2001
#define IDS_GERMAN 2002
#define IDS_INSTALLED 3000
#define IDS_BROKEN_FILE 3001
