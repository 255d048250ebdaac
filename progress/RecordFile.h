#pragma once
// The record's file, progress.json in the learner's data folder, and the only code that touches it.
//
// Every operation takes the folder's lock file first, so copies of the program running at once take turns
// and a save always merges with what the others have written. A save writes a new file of its own beside
// the record (O_CREAT|O_EXCL|O_NOFOLLOW), syncs it and renames it over the record: a crash leaves the old
// record or the new one, never a mixture. A record that cannot be read (damaged, another version, not a
// regular file, a symbolic link, no permission) is renamed aside under a new name, never overwritten nor
// written through, and counts as empty.
//
// Blocking file I/O: call it from a worker thread (progress::Recorder does), never from the UI thread. One
// RecordFile is used by one thread at a time.

#include <functional>
#include <stdexcept>

#include <QString>

#include "progress/Record.h"

namespace progress {

// The points of a save at which a test may stop the process (kill -9) to see what is left on disk.
enum class SavePoint {
    Created, // the new file exists, empty
    Written, // the new record is written into it, not yet synced
    Synced,  // it is on the disk, under its own name
    Renamed, // it has replaced the record; the folder is not yet synced
};

// The record cannot be kept in this folder (it cannot be made, written, or locked); what() is the text the
// learner is shown.
class RecordNotKept : public std::runtime_error {
public:
    RecordNotKept();
};

class RecordFile {
public:
    static constexpr const char* kFileName = "progress.json";

    // `folder` is made (with its parents) when it is first needed.
    explicit RecordFile(QString folder);

    // The data folder of this user's record: $XDG_DATA_HOME/<the desktop file's application id>.
    static QString defaultFolder();

    const QString& folder() const { return m_folder; }
    QString path() const;

    struct Loaded {
        Record record;       // empty when there was none or it could not be read
        QString setAside;    // where an unreadable record was put (empty: nothing was put aside)
        bool canSave = true; // false: the folder cannot be written, nothing will be kept
    };
    // Reads the record. An unreadable one is put aside (when the folder allows) and an empty record returned.
    Loaded load();

    struct Saved {
        Record record;    // what is on disk now: what was there, merged with the events
        QString setAside; // an unreadable record found there and put aside first (empty: none)
    };
    // Adds `events` to the record on disk. Throws RecordNotKept when the folder cannot take it; the record
    // on disk is then as it was.
    Saved save(const Record& events);

    // Starts again: the record is renamed aside (returned; empty when there was none). Throws RecordNotKept.
    QString clear();

    // Called at each point of a save, on the saving thread; for tests that stop a save half-way.
    std::function<void(SavePoint)> savePointHook;

private:
    QString m_folder;
};

} // namespace progress
