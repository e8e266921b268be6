// Cursors: numbered handles, of which the front end shows the wait cursor.
#include "user/ui.h"

namespace winlayer {

namespace {

// A cursor's handle is this base plus the system cursor's id; the arrow is current at first.
constexpr uintptr_t kCursorBase = 0x40000;
HCURSOR currentCursor = reinterpret_cast<HCURSOR>(kCursorBase + 32512);

}  // namespace

}  // namespace winlayer

using namespace winlayer;

WINLAYER_API HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance != nullptr || !IS_INTRESOURCE(name)) return nullptr;
  return reinterpret_cast<HCURSOR>(kCursorBase + reinterpret_cast<uintptr_t>(name));
}

WINLAYER_API HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous = currentCursor;
  currentCursor = cursor;
  CurrentFrontEnd().WaitCursor(cursor ==
                               reinterpret_cast<HCURSOR>(kCursorBase + reinterpret_cast<uintptr_t>(IDC_WAIT)));
  return previous;
}

WINLAYER_API HCURSOR WINAPI GetCursor(void) { return currentCursor; }
