#pragma once
// Writes a clip's bytes out to a file, because the player takes clips as files.
//
// The file's name lies in a folder others may share: another copy of the program, another user, or what
// an earlier run under another account left there. So a clip is saved as a ReplacingFile: a new file of our
// own, renamed over the name in one step once complete, never written through whatever stood there.
//
// A play must not be stopped by one bad place: exportToFirstPlace tries the slot's name, then the other
// slot's, then the same names in the user's own cache folder, and fails only when none works.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "base/UniqueFd.h"
#include "clips/ReplacingFile.h"

namespace clips {

// The open descriptor of the file an export wrote: open for reading and writing, close-on-exec, its
// offset unspecified. Closed when it goes, unless released.
using ExportedFile = base::UniqueFd;

// Writes every byte to a new file beside `fileName` (a bare name means the current working folder) and
// renames it over `fileName`. Returns that file's descriptor, so that a reader gets exactly the bytes
// written even when someone replaces the name a moment later. First removes what earlier runs that were
// killed left beside the name (removeOwnLeftovers). `hook`, for tests, runs between the steps.
// Throws ClipStoreError:
//   - cannotCreate (the name's full path, errno) when the new file cannot be made (the folder is missing
//     or not writable) or cannot take the name (a directory stands there; another user's file in a folder
//     with the sticky bit);
//   - writeFailed (the name's full path, errno) when a write fails part-way, as on a full disk.
// On every failure our new file is removed again: whatever stood at the name stays as it was, and
// nothing else is left in the folder.
ExportedFile exportToFile(std::span<const std::byte> bytes, const std::string& fileName,
                          const SaveStepHook& hook = {});

// One place a clip may be written to. `privateFolder`, when not empty, is the folder of `fileName`, made
// (with its parents) for this user alone, mode 0700, before the clip is written there.
struct ExportPlace {
    std::string fileName;
    std::string privateFolder;
};

// The places a play tries, in order: `slotName`, then `otherName` (both as given, so bare names stay in
// the working folder), then their file names in `cacheFolder` (skipped when it is empty).
std::vector<ExportPlace> playPlaces(const std::string& slotName, const std::string& otherName,
                                    const std::string& cacheFolder);

// The user's cache folder for the program: $XDG_CACHE_HOME/<appId> when XDG_CACHE_HOME is an absolute
// path, else <home>/.cache/<appId> with the home folder from $HOME or the user database; empty when
// neither names a folder (never the root folder).
std::string userCacheFolder(const std::string& appId);

struct Export {
    ExportedFile file;
    std::string fileName; // the place's name as given
};

// Exports to the first of `places` that takes the clip. When an export fails for a reason of the place
// (isFaultOfThePlace), the next place is tried; any other failure ends it at once. Throws the first
// place's ClipStoreError when that is the only one tried, else ClipStoreError::noPlaceWorks with every
// attempt, so the user sees where the program tried.
Export exportToFirstPlace(std::span<const std::byte> bytes, const std::vector<ExportPlace>& places);

} // namespace clips
