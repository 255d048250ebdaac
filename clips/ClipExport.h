#pragma once
// Writes a clip's bytes out to a file, because the player opens clips by file name.

#include <cstddef>
#include <span>
#include <string>

namespace clips {

// Writes every byte to `fileName` (a bare name means the current working folder) and closes it.
// The file is created (mode 0644 under the umask) or truncated. It must be a regular file that no one
// holds locked: an exclusive advisory lock is taken before truncating, so a file that another process
// or this program's player is using keeps its content. A symbolic link as the last component is never
// followed. Throws ClipStoreError: cannotCreate (nothing written) or writeFailed (the bytes written so
// far stay in the file).
void exportToFile(std::span<const std::byte> bytes, const std::string& fileName);

// `fileName` resolved against the current working folder; unchanged if that folder cannot be named.
std::string absolutePath(const std::string& fileName);

} // namespace clips
