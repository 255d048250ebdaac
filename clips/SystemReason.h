#pragma once
// The system's reason for a failed file operation, told in Japanese, as the error box says it.

#include <string>

namespace clips {

// Our own Japanese text for the errno values that saving a file can meet (no permission, no such folder, a
// folder at the name, no room, a read-only disk, too many open files, a name too long, a file too large);
// the system's English text (strerror) for any other value. Never ends in a full stop: the error box adds it.
std::string systemReason(int error);

// Whether `error` is a fault of the place a file is being written to, so another place may work: no
// permission, no such folder, a folder or another user's file at the name, no room, a read-only disk, a
// name too long. Running out of descriptors or memory is not: every place would fail alike.
bool isFaultOfThePlace(int error);

} // namespace clips
