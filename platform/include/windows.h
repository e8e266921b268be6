// The Windows API as this project uses it. On a Windows build the system's <windows.h> takes the
// place of this header; here each part is declared by the layer that stands in for it.
#pragma once

#include "win/error.h"
#include "win/types.h"
#if __has_include("win/crt.h")
#include "win/crt.h"
#endif
#if __has_include("win/file.h")
#include "win/file.h"
#endif
#if __has_include("win/kernel.h")
#include "win/kernel.h"
#endif
#if __has_include("win/registry.h")
#include "win/registry.h"
#endif
#if __has_include("win/user.h")
#include "win/user.h"
#endif
#if __has_include("win/gdi.h")
#include "win/gdi.h"
#endif
#if __has_include("win/commctrl.h")
#include "win/commctrl.h"
#endif
#if __has_include("win/shell.h")
#include "win/shell.h"
#endif
