// The C runtime's file calls that take Windows paths and sharing modes.
#pragma once

#include <cstdio>

#include "win/types.h"

// Sharing modes of _fsopen: what other openers of the same file may still do.
#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

// Opens a buffered stream on a Windows path. With _SH_DENYWR, other openers may read the file but
// an open for writing fails with EACCES while this stream is open. Opening a read-only file for
// writing fails with EACCES, as on Windows. With "x" in the mode ("w+bx") only a new file is
// created: an existing one, of whatever kind, fails with EEXIST. A program file (".exe") written
// this way can be run on the host as well, since Windows runs a program by its name: it may be
// executed wherever it may be read.
WINLAYER_API FILE* _fsopen(const char* path, const char* mode, int sharing);

// Deletes the file at a Windows path; 0 on success, -1 with errno set otherwise (EACCES for a
// read-only file or one that another opener holds against writing).
WINLAYER_API int _unlink(const char* path);

// The descriptor of a stream, and the handle of a descriptor, through which the file calls that
// take a HANDLE (SetFileTime) reach a file open as a stream. The handle stays the descriptor's: it
// is valid while the descriptor is open and is never closed by its caller.
WINLAYER_API int _fileno(FILE* stream);
WINLAYER_API intptr_t _get_osfhandle(int descriptor);
