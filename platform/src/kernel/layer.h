// What the layer's parts share: where the simulated machine lives, how its Windows paths map to
// host paths, and how host errors become Windows error codes.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "windows.h"

// The layer's own functions that its window front end, a library of its own, calls, and those
// that the tests and the fuzz targets reach past the Windows calls.
#define WINLAYER_INTERNAL __attribute__((visibility("default")))

namespace winlayer {

// The prefix folder: WINLAYER_ROOT, else ~/.local/share/winlayer; absolute, its symbolic links
// resolved, without a trailing separator.
WINLAYER_INTERNAL std::string PrefixRoot();

// Code page 1252, the layer's ANSI code page, against UTF-8, the host's and the front ends'
// encoding. The five bytes the code page leaves undefined stand for the C1 control characters of
// the same number, as Windows converts them, so that every byte string comes back as it went.
WINLAYER_INTERNAL std::string Utf8FromAnsi(const std::string& ansi);
// False when utf8 is not UTF-8 or holds a character that code page 1252 cannot hold.
WINLAYER_INTERNAL bool AnsiFromUtf8(const std::string& utf8, std::string& ansi);

// The Windows name of a host name. A UTF-8 name is converted; a character code page 1252 cannot
// hold becomes '?', as in the ANSI calls of Windows, and the result is false: no Windows name
// reaches such a host name. A name that is not UTF-8 reads as code page 1252 byte for byte, as
// Windows tools and earlier versions of the layer wrote names.
bool WindowsNameOf(const std::string& hostName, std::string& windowsName);

// A Windows path on the host, and the file there.
struct HostFile {
  std::string path;
  int error = 0;  // errno of asking for the file's status; 0 when it exists
  struct stat status {};
};

// Whether the status of a path's last component is that of a symbolic link or of what it names.
enum class FinalLink { Follow, Keep };

// Whether the caller expects the file to be there. The answer is the same either way; the guess
// decides the order of the asking: a file that is there costs one status call when looked for
// first, a missing one a call less when its folder is looked in first.
enum class Expect { Existing, Missing };

// Maps a Windows path to the host: a drive letter to the prefix's drive folder (Z: is the host's
// root), backslashes to slashes, code page 1252 names to UTF-8; a path that starts with "/" is a
// host path already; a relative path stays relative. Existing components are found without
// regard to ASCII letter case, as Windows finds them, the exact spelling first; the rest is kept
// as written. Every call has the file's status at hand, so none needs to ask the host again.
WINLAYER_INTERNAL HostFile ResolveHostFile(const char* windowsPath, FinalLink link = FinalLink::Follow,
                                           Expect expect = Expect::Existing);
WINLAYER_INTERNAL std::string HostPath(const char* windowsPath);
// The host path of the exact spelling, asked of nobody: what ResolveHostFile gives when a file
// of that spelling exists.
std::string ExactHostPath(const char* windowsPath);

// The folders a folder browser offers in a Windows folder: its subfolders by their Windows names,
// in the order of the layer's sorted lists (code page 1252 without regard to letter case). A
// folder whose name code page 1252 cannot hold cannot be named by a program and is left out. In
// no folder (an empty path), the drives' roots ("C:\"): those of the prefix, and Z:.
WINLAYER_INTERNAL std::vector<std::string> BrowsableFolders(const std::string& windowsPath);

// The Windows form of a host path: under the prefix's drive_c as C:\..., elsewhere as Z:\...,
// each name as WindowsNameOf gives it.
std::string WindowsPath(const std::string& hostPath);

// The Windows error code for a host errno value.
DWORD ErrorFromErrno(int error);

// Lays out a new prefix (one without drive C:) on its first use: drive C: with its system and
// user folders, and a machine registry that knows the program-files folder. Every call that
// reaches into the prefix calls it first; it is cheap after the first time.
WINLAYER_INTERNAL void EnsurePrefix();

// The host user's login name: the host name of the folder C:\Users\NAME, whose Windows name is
// the login name's.
std::string UserName();

// The machine registry's first contents, written under the registry's lock when system.reg is
// missing.
void SeedMachineRegistry(const std::string& prefix);

// Removes the temporary files of shell links that writers which have ended left in a host
// folder; the number removed.
size_t RemoveLeftLinkTemporaries(const std::string& hostFolder);

// A handle of the volume that name ("\\.\C:") names, for FlushFileBuffers; nullptr when name
// names no volume, INVALID_HANDLE_VALUE (with the last error) when the drive has none.
HANDLE OpenVolume(const char* name);

// Every object behind a HANDLE; CloseHandle deletes it, and the object's destructor releases
// what it holds on the host.
struct KernelObject {
  virtual ~KernelObject() = default;
};

// Sharing is advisory here: an opener that lets others read but not write holds a shared lock on
// the file. Opens an existing file for writing with the open flags, unless such a lock is held
// (then -1 with errno EWOULDBLOCK): the lock is asked of the descriptor that is then used, and
// O_TRUNC takes effect only after the answer.
int OpenUnlessWriteDenied(const std::string& hostPath, int flags);
// True while another opener holds the file so: it can then be neither written nor deleted. file is
// as resolved, its status that of the name itself (a symbolic link is never held).
bool HeldAgainstWriting(const HostFile& file);

// Notes the host path of a regular file the calling thread has just created new.
void NoteCreated(const std::string& hostPath);
// When windowsPath names, in its exact spelling, a file the thread created and something
// other than a symbolic link can be opened by that name, sets held as HeldAgainstWriting would and
// gives the host path; otherwise an empty path, and the name is to be resolved as any other. The
// probe's own open finds the file there, so a move of a file just written needs no status call
// for it. (Whatever replaced the file meanwhile is probed as a file: opened without waiting and
// without becoming the process's terminal.)
std::string ProbeCreated(const char* windowsPath, bool& held);

// Windows runs a program by its name: a regular file whose name ends in ".exe" gets execute
// permission wherever it has read permission, so that the host can run it too.
void MakeRunnableIfProgram(const std::string& hostPath);

// True for a file that lacks its owner's write permission (the read-only attribute). Checked by
// hand because the permission bits do not stop a privileged process.
inline bool IsReadOnly(const struct stat& status) {
  return !S_ISDIR(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// A FIFO, a socket or a device: no Windows file is one, and opening one could wait for ever.
inline bool IsSpecialFile(const struct stat& status) {
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
}

}  // namespace winlayer
