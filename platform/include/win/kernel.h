// Process, language, message, code-page and thread calls of the Windows kernel.
#pragma once

#include <cstdarg>

#include "win/types.h"

// The file calls define the record; a thread or a key only passes it along (always empty here).
struct _SECURITY_ATTRIBUTES;
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_NO_UNICODE_TRANSLATION 1113L

// ---- Modules ----
// hModule must be empty (the program's own executable). The path is a Windows path, cut to
// size - 1 characters and always terminated; a cut path returns size with ERROR_INSUFFICIENT_BUFFER.
WINLAYER_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// ---- Languages ----
#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))
#define PRIMARYLANGID(langId) ((WORD)(langId)&0x3FF)
#define SUBLANGID(langId) ((WORD)(langId) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define LANG_ITALIAN 0x10
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02

// WINLAYER_LANGID, else the first of LC_ALL, LC_MESSAGES, LANG that is set; 1033 when unknown.
WINLAYER_API LANGID WINAPI GetSystemDefaultLangID(void);
WINLAYER_API LANGID WINAPI GetUserDefaultLangID(void);

// ---- System messages ----
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// Only FORMAT_MESSAGE_FROM_SYSTEM is served, in English whatever the language asked for. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is really an LPSTR* that receives a block to be given
// to LocalFree. The result is the text's length without its terminator, 0 on failure.
WINLAYER_API DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                                         DWORD size, va_list* arguments);
WINLAYER_API HLOCAL WINAPI LocalFree(HLOCAL memory);

// ---- Code pages: the ANSI code page is 1252 ----
#define CP_ACP 0
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

// Counts include the terminator when the input length is -1. A count of 0 for the output asks
// for the size needed; an output that is too small fails with ERROR_INSUFFICIENT_BUFFER.
WINLAYER_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide,
                                            int capacity);
// A character outside the code page becomes the default character ("?" unless given).
WINLAYER_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text,
                                            int capacity, LPCSTR defaultChar, LPBOOL usedDefaultChar);

// ---- Version and system folders ----
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;
static_assert(sizeof(OSVERSIONINFOA) == 148, "the record's size is its version check");

// WINLAYER_WINVER=9x gives Windows 98 SE, anything else Windows XP SP3.
WINLAYER_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
// C:\Windows. Returns its length, or the size needed with the terminator when size is too small.
WINLAYER_API UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
// The host's environment, by exact name. Returns the value's length, or the size needed with
// the terminator when size is too small; 0 with ERROR_ENVVAR_NOT_FOUND when it is not set.
WINLAYER_API DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000
// Remembered only: the layer shows no critical-error dialogs. Returns the previous mode.
WINLAYER_API UINT WINAPI SetErrorMode(UINT mode);

// number * numerator / denominator from a 64-bit product, rounded half away from zero;
// -1 when denominator is 0 or the result does not fit.
WINLAYER_API int WINAPI MulDiv(int number, int numerator, int denominator);

// ---- Time, processes and threads ----
WINLAYER_API void WINAPI Sleep(DWORD milliseconds);
WINLAYER_API DWORD WINAPI GetTickCount(void);
WINLAYER_API DWORD WINAPI GetCurrentProcessId(void);
WINLAYER_API DWORD WINAPI GetCurrentThreadId(void);

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
#define CREATE_SUSPENDED 0x00000004
// ---- Named mutexes, shared by every process of the machine ----
#define INFINITE 0xFFFFFFFFUL
#define WAIT_OBJECT_0 0x00000000UL
#define WAIT_TIMEOUT 258UL
#define WAIT_FAILED 0xFFFFFFFFUL
// Only a named mutex that is not owned at first (initialOwner FALSE); ERROR_ALREADY_EXISTS when
// another handle had named it before. A process that ends lets go of what it owns.
WINLAYER_API HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
// Takes the mutex, waiting at most milliseconds (INFINITE: as long as it takes).
WINLAYER_API DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
WINLAYER_API BOOL WINAPI ReleaseMutex(HANDLE object);
// Runs start(parameter) on a new thread that nobody joins. The handle may be closed with
// CloseHandle or dropped. CREATE_SUSPENDED is not supported (ERROR_INVALID_PARAMETER).
WINLAYER_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, size_t stackSize, LPTHREAD_START_ROUTINE start,
                                        LPVOID parameter, DWORD flags, LPDWORD threadId);
