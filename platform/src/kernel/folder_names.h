// The case-insensitive half of path resolution: which entry of a host folder a Windows name
// names, answered without listing the folder on every call.
#pragma once

#include <sys/stat.h>

#include <string>

namespace winlayer {

// Finds the entry of folder (a host path; folderStatus its status) whose Windows name equals
// windowsName without regard to ASCII letter case, and sets hostName to its name on the host. The
// entry named exactly exactHost wins over other spellings; among those, the smallest host name.
// False when there is none, or when windowsName is empty (a host name no Windows name reaches).
bool FindEntryFolded(const std::string& folder, const struct stat& folderStatus, const std::string& windowsName,
                     const std::string& exactHost, std::string& hostName);

// Tells the cache of a change the layer itself has just made: the entry at removedPath gone, the
// one at addedPath made (host paths; either empty). Folders that inotify watches hear of it
// anyway; for the others it costs a status call of the folder.
void NoteOwnChange(const std::string& removedPath, const std::string& addedPath);

}  // namespace winlayer
