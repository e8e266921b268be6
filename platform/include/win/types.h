// Base types, handles and calling conventions of the Windows API, as our own code sees them.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__i386__)
// On 32-bit x86 the Windows API uses stdcall, where the callee pops its arguments, so every
// exported function and callback carries it. On other targets the macro is empty.
#define WINAPI __attribute__((stdcall))
#else
#define WINAPI
#endif
#define CALLBACK WINAPI
#define APIENTRY WINAPI

// The layer's functions are exported from its shared library under their plain C names.
#define WINLAYER_API extern "C" __attribute__((visibility("default")))

// BOOL is an int, not bool, so any nonzero value is true. A result is therefore tested against
// FALSE rather than compared with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// These fixed-width types keep DWORD, LONG and ULONG at 32 bits on every target, as they are on
// Windows, whatever the size of the host's long.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef short SHORT;
typedef unsigned short USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
// WCHAR strings are UTF-16 whatever the size of the host's wchar_t. The wide calls and the shell's
// OLECHAR rely on this.
typedef char16_t WCHAR;  // UTF-16 code unit, as on Windows
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// These are pointer-sized, so a message's WPARAM or LPARAM and its LRESULT can carry a pointer or
// a handle.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef DWORD_PTR* PDWORD_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef WORD LANGID;
typedef DWORD LCID;
typedef WORD ATOM;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BOOL* LPBOOL;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BYTE* LPBYTE;

typedef void* HANDLE;
// Each handle kind gets its own struct type, so passing an HWND where an HDC is expected fails to
// compile. HANDLE stays a plain void*.
#define DECLARE_HANDLE(name) \
  struct name##__ {          \
    int unused;              \
  };                         \
  typedef struct name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HCURSOR);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HGDIOBJ);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HLOCAL);
typedef HINSTANCE HMODULE;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
// INVALID_HANDLE_VALUE is -1 as a pointer and is distinct from a null handle. Which of the two a
// failing call returns depends on the call.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// LOWORD and HIWORD split a 32-bit value into halves. For example, 0x00030002 gives LOWORD 2 and
// HIWORD 3.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xFFFF))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xFF))
// MAKELONG puts a in the low word and b in the high word, so MAKELONG(2, 3) = 0x00030002. MAKEWORD
// does the same with bytes.
#define MAKELONG(a, b) \
  ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xFFFF)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xFFFF))) << 16))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xFF)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xFF))) << 8))

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;
typedef const FILETIME* LPCFILETIME;

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID, IID, CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
// Only the sign decides the result, so S_FALSE (1) counts as success. Any code with the top bit
// set, such as E_FAIL 0x80004005, is negative as an HRESULT and counts as failure.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
