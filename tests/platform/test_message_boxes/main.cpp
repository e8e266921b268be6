// A program with message boxes and no dialog, for the script front end's answers: a Yes/No box
// whose default is No, then an OK/Cancel box whose default is OK; each answer on standard output.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const int first = MessageBoxA(nullptr, "Remove it?", "Question", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
  std::printf("answer %d\n", first);
  const int second = MessageBoxA(nullptr, "Done.", "Report", MB_OKCANCEL);
  std::printf("answer %d\n", second);
  return 0;
}
