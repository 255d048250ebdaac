#pragma once
// A new file that takes a name only once it is complete: how the clip export and the practice sheets save.
//
// The name may lie in a folder others share. So nothing is ever written through whatever stands at the
// name: the bytes go into a file of our own, and that file is renamed over the name in one step. A link, a
// hard link, a FIFO or another program's file at the name is replaced, never written to; a reader that has
// the old file open goes on reading the old file.
//
// Where the file system allows it the new file has no name at all until it is complete (O_TMPFILE), so a
// kill or a power cut while writing leaves nothing. It then takes a hidden name ".<name>.XXXXXX" for the
// moment of the rename; where O_TMPFILE is missing it has that name from the start. Such names left by a
// run that was killed are removed by the next file made beside the same name (removeOwnLeftovers).
// One thread at a time per object.

#include <functional>
#include <string>

#include "base/UniqueFd.h"

namespace clips {

// Where a save can be stopped, for tests that kill the process there.
enum class SaveStep {
    Written, // every byte is written; the file has no name yet (or its hidden one, without O_TMPFILE)
    Named,   // it has its hidden name beside the target, not yet the target's
};
using SaveStepHook = std::function<void(SaveStep)>;

class ReplacingFile {
public:
    // Makes the new file in the folder of `target` (a bare name: the working folder), mode 0644 under the
    // umask, open for reading and writing. Throws ClipStoreError::cannotCreate with the target's full path.
    explicit ReplacingFile(std::string target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Unless committed, the new file is removed (only if its name still holds our file).
    ~ReplacingFile();

    int fd() const { return m_file.get(); }
    const std::string& target() const { return m_target; }

    // Gives the file the target's name, replacing whatever stood there, and hands its descriptor over.
    // Throws ClipStoreError::cannotCreate when the name cannot be taken (a folder at the name, another
    // user's file in a sticky folder); the file is then removed and the name left as it was.
    base::UniqueFd commit(const SaveStepHook& hook = {});

private:
    void createHidden();
    void copyIntoHidden();

    std::string m_target;
    base::UniqueFd m_file;
    std::string m_hiddenPath; // empty while the file has no name
};

// Removes files named ".<name>.XXXXXX" beside `target` that this user owns and that were last changed more
// than a minute ago: what a run killed while saving left behind. Never fails; a file it cannot remove stays.
void removeOwnLeftovers(const std::string& target);

// `fileName` resolved against the current working folder. A working folder that was deleted is named as
// it was; a name stays bare only when the working folder cannot be told at all.
std::string absolutePath(const std::string& fileName);

} // namespace clips
