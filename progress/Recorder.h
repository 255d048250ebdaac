#pragma once
// The learner's record as the window uses it: events go in at once, the file follows on a thread of its own.
//
// Lives on the UI thread. record() is what is known from disk plus everything recorded since, so the list's
// marks change the moment something is done; the file is read and written by a worker thread (RecordFile),
// one save at a time, events that come in meanwhile going into the next save. No call here waits for the
// disk, except the destructor, which writes what is still pending and waits for it (at the program's end).
//
// notice() is raised at most once per run and per kind: when a record that could not be read has been put
// aside, and when the record cannot be kept in the data folder. Its text is the one the learner is shown.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QDate>
#include <QObject>
#include <QString>

#include "progress/Record.h"

class QTimer;

namespace progress {

class RecordFile;

class Recorder : public QObject {
    Q_OBJECT

public:
    static QString unreadableNotice(); // a record was put aside; starting with an empty one
    static QString notKeptNotice();    // nothing can be kept in the data folder

    // Starts reading the record in `folder` (see RecordFile::defaultFolder()).
    explicit Recorder(const QString& folder, QObject* parent = nullptr);
    ~Recorder() override;

    const Record& record() const { return m_shown; }
    // true once the record on disk has been read (or found missing or unreadable).
    bool isLoaded() const { return m_loaded; }
    // true while nothing recorded is waiting for the disk.
    bool isSaved() const { return !m_saving && m_pending.empty(); }

    // Today's date, for the events; a test may fix it.
    void setClock(std::function<QDate()> today) { m_today = std::move(today); }

    // The events. Positions are list positions (0..RSMaxNum-1); others throw std::out_of_range.
    void recordWatched(int position);
    void recordTraced(int position, int helpedStrokes);
    void recordWritten(int position, bool allStrokesRight, bool endingsRight);

    // Starts again from nothing: the file is put aside (kept under a new name) and events not yet saved are
    // dropped.
    void clear();

signals:
    void changed(); // record() is different
    void loaded();  // the record on disk has been read
    void saved();   // a save has reached the disk (or failed, leaving the events pending)
    void cleared(); // clear() has put the file aside
    void notice(const QString& text);

private:
    void add(const std::function<void(Record&)>& event);
    void startSave();
    void savedBy(const Record& onDisk, const QString& setAside, bool ok);
    void show();
    void say(bool& said, const QString& text);

    static constexpr int kPollMs = 5; // how soon a result of the worker is taken up: far below a frame

    // Work for the worker thread: it runs there and returns what is then run on the UI thread.
    using Job = std::function<std::function<void()>()>;
    void onWorker(Job job);
    void work();
    void runFinished();

    std::unique_ptr<RecordFile> m_file; // used on the worker thread only
    // The worker's queue and what it hands back, under m_mutex: plain std primitives, so that
    // ThreadSanitizer sees every hand-over. The UI thread looks for results on a short timer, and only while
    // work is under way (no descriptor of its own: the program must start with very few).
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<std::function<void()>> m_finished;
    int m_unfinished = 0; // jobs queued or running
    bool m_stopping = false;
    QTimer* m_poll = nullptr; // owned by this
    std::thread m_thread;
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };
    Record m_known;   // as on disk after the last load or save
    Record m_inSave;  // in the save under way
    Record m_pending; // not yet handed to a save
    Record m_shown;
    bool m_saving = false;
    int m_clearsUnderWay = 0;
    bool m_loaded = false;
    bool m_saidUnreadable = false;
    bool m_saidNotKept = false;
};

} // namespace progress
