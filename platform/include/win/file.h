// Files, file times and attributes, folders and full path names.
#pragma once

#include "win/types.h"

#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL

#define FILE_SHARE_READ 0x00000001UL
#define FILE_SHARE_WRITE 0x00000002UL
#define FILE_SHARE_DELETE 0x00000004UL

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001UL
#define FILE_ATTRIBUTE_HIDDEN 0x00000002UL
#define FILE_ATTRIBUTE_SYSTEM 0x00000004UL
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010UL
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020UL
#define FILE_ATTRIBUTE_NORMAL 0x00000080UL
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400UL
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

WINLAYER_API HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                                       DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
WINLAYER_API BOOL WINAPI CloseHandle(HANDLE object);
// Brings what was written to the disk: a file's data and its record, or, through a volume's handle
// ("\\.\C:", opened with CreateFileA), every file of that volume. Drive Z: is the whole host.
WINLAYER_API BOOL WINAPI FlushFileBuffers(HANDLE file);

// Times are 100-nanosecond intervals since 1601-01-01. The host keeps no settable creation time:
// it reads as the file's birth time where the file system records one, and setting it is ignored.
WINLAYER_API BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
WINLAYER_API BOOL WINAPI SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                                     const FILETIME* lastWrite);
WINLAYER_API BOOL WINAPI DosDateTimeToFileTime(WORD dosDate, WORD dosTime, LPFILETIME fileTime);
WINLAYER_API BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localTime, LPFILETIME utcTime);
WINLAYER_API BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* utcTime, LPFILETIME localTime);

// Read-only is the file's write permission; hidden, system and archive are kept in an extended
// attribute where the file system has them, and are otherwise dropped.
WINLAYER_API BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes);
WINLAYER_API DWORD WINAPI GetFileAttributesA(LPCSTR fileName);

// Deleting, like opening for writing, fails with ERROR_SHARING_VIOLATION while another opener
// denies writing (the C runtime's _SH_DENYWR), and with ERROR_ACCESS_DENIED for a read-only file.
WINLAYER_API BOOL WINAPI DeleteFileA(LPCSTR fileName);

#define MOVEFILE_REPLACE_EXISTING 0x00000001UL

// Renames a file. With MOVEFILE_REPLACE_EXISTING it takes the place of an existing file, which
// must be one that could be deleted: not a folder, not read-only, not held against writing.
WINLAYER_API BOOL WINAPI MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags);
// A second name for an existing file, in the same file system; ERROR_ALREADY_EXISTS when the new
// name is taken. A file system without hard links fails with ERROR_INVALID_FUNCTION.
WINLAYER_API BOOL WINAPI CreateHardLinkA(LPCSTR newName, LPCSTR existingName, LPSECURITY_ATTRIBUTES security);
typedef union _ULARGE_INTEGER {
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
// The space of the file system that holds the folder: free to this caller, in all, and free.
WINLAYER_API BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                             PULARGE_INTEGER free);
WINLAYER_API BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security);
// Only an empty folder is removed (ERROR_DIR_NOT_EMPTY); a file is not one (ERROR_DIRECTORY). The
// temporary files of shell links whose writers were killed are the layer's, and do not count.
WINLAYER_API BOOL WINAPI RemoveDirectoryA(LPCSTR pathName);
WINLAYER_API DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
