// The ids of symbolic.rc, in the forms resource headers write them. Only the directives count
// for the resource compiler; the declaration below is skipped.
#ifndef TEST_DIALOG_SYMBOLIC_H
#define TEST_DIALOG_SYMBOLIC_H

#include "symbolic_layout.h"

#define IDD_TEST 100
#define IDC_HEADING 1001
#define IDC_EDITION 0x3EA
#define IDC_LANGUAGES (1010)
#define IDC_DESTINATION 1032L
#define IDC_NONE (-1)
#define IDC_START_MENU 1041  // a comment
#define IDC_DESKTOP 1042     /* a comment */
#define IDC_QUICK_LAUNCH 1043
#define IDC_STATUS 1047
#define IDC_OK 99
#define IDC_CANCEL IDCANCEL
#define IDC_BROWSE 1033
#define IDC_OF(index) (1000 + (index))

int DeclaredForTheProgram(int id);

#endif
