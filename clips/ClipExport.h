#pragma once
// Writes a clip's bytes out to a file, because the player takes clips as files.
//
// The file's name lies in a folder others may share: another copy of the program, another user, or what
// an earlier run under another account left there. So a clip is never written through whatever stands at
// the name. It goes into a new file of our own beside the name, created exclusively, and that file is
// renamed over the name in one step once it is complete. A symbolic link, a hard link, a FIFO, another
// user's file, or a file another copy of the program is playing, is replaced and never written to; a
// reader that has the old file open goes on reading the old file.

#include <cstddef>
#include <span>
#include <string>

#include "base/UniqueFd.h"

namespace clips {

// The open descriptor of the file an export wrote: open for reading and writing, close-on-exec, its
// offset unspecified. Closed when it goes, unless released.
using ExportedFile = base::UniqueFd;

// Writes every byte to a new file beside `fileName` (a bare name means the current working folder) and
// renames it over `fileName`. Returns that file's descriptor, so that a reader gets exactly the bytes
// written even when someone replaces the name a moment later.
// The new file has mode 0644 under the umask; until the rename it is named ".<name>.XXXXXX".
// Throws ClipStoreError:
//   - cannotCreate (the name's full path, the system's reason) when the new file cannot be made (the
//     folder is missing or not writable) or cannot take the name (a directory stands there; another
//     user's file in a folder with the sticky bit);
//   - writeFailed when a write fails or makes no progress part-way, as on a full disk.
// On every failure our new file is removed again: whatever stood at the name stays as it was, and
// nothing else is left in the folder.
ExportedFile exportToFile(std::span<const std::byte> bytes, const std::string& fileName);

// `fileName` resolved against the current working folder; unchanged if that folder cannot be named.
std::string absolutePath(const std::string& fileName);

} // namespace clips
