// A stand-in for an installed product that is running: it opens a top-level window of the class
// given as its first argument and serves its messages until the window is destroyed. With
// "stubborn" as second argument it ignores WM_DESTROY and runs on until it is killed; with "hung"
// it never answers WM_DESTROY, as a copy that hangs, until it is killed.
// It writes "ready" on standard output once its window can be found, "destroy" for each
// WM_DESTROY and "closed" when its message loop ends.
#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool stubborn = false;
bool hung = false;

LRESULT CALLBACK ProductWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    std::printf("destroy\n");
    std::fflush(stdout);
    while (hung) pause();
    if (!stubborn) PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: running_product CLASS [stubborn | hung]\n");
    return 2;
  }
  stubborn = argc > 2 && std::strcmp(argv[2], "stubborn") == 0;
  hung = argc > 2 && std::strcmp(argv[2], "hung") == 0;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = ProductWindowProc;
  windowClass.lpszClassName = argv[1];
  if (RegisterClassA(&windowClass) == 0) return 1;
  HWND window = CreateWindowExA(0, argv[1], "Product", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  std::printf("closed\n");
  return 0;
}
