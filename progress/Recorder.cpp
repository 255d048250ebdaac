/*
 * Keeps the learner's record in memory on the UI thread and hands its file work as jobs to one
 * worker thread. The worker takes the jobs in the order they were queued, so a save queued after a
 * clear also reaches the file after it. A job returns a function, which a short timer picks up and
 * runs back on the UI thread. An event moves from m_pending to m_inSave and, once saved, is part
 * of m_known; m_shown is the three merged.
 */
#include "progress/Recorder.h"

#include <utility>

#include <QTimer>

#include "progress/RecordFile.h"

namespace progress {

QString Recorder::unreadableNotice() {
    return QStringLiteral("まえの きろくが よめなかったので、あたらしい きろくを はじめます。");
}

QString Recorder::notKeptNotice() {
    return QString::fromUtf8(RecordNotKept().what());
}

Recorder::Recorder(const QString& folder, QObject* parent)
    : QObject(parent), m_file(std::make_unique<RecordFile>(folder)), m_poll(new QTimer(this)) {
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &Recorder::runFinished);
    m_thread = std::thread([this] { work(); });
    // Queued before anything else, so the record is read ahead of the first save. Its result runs
    // from the timer, which leaves the caller time to connect to the signals.
    onWorker([this, file = m_file.get()]() -> std::function<void()> {
        const RecordFile::Loaded loaded = file->load();
        return [this, loaded] {
            m_known = loaded.record;
            m_loaded = true;
            show();
            if (!loaded.setAside.isEmpty())
                say(m_saidUnreadable, unreadableNotice());
            if (!loaded.canSave)
                say(m_saidNotKept, notKeptNotice());
            emit this->loaded();
        };
    });
}

Recorder::~Recorder() {
    // What has been done must not be lost at the end of the run: the last save is waited for, after
    // everything queued before it.
    onWorker([file = m_file.get(), events = m_pending]() -> std::function<void()> {
        if (!events.empty()) {
            try {
                file->save(events);
            } catch (const RecordNotKept&) {
                // Already said during the run; nothing more can be done at the end of it.
            }
        }
        return {};
    });
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // work() leaves only when the queue is empty, so join() returns after the last save; m_file
    // must live until then.
    m_thread.join();
}

void Recorder::onWorker(Job job) {
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_unfinished;
    }
    m_wake.notify_one();
    if (!m_poll->isActive())
        m_poll->start();
}

void Recorder::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping, and nothing left to do
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::function<void()> finished = job();
        // The result is stored and the job counted off under one lock: a count of 0 in
        // runFinished() then means that no result is still to come.
        const std::lock_guard lock(m_mutex);
        if (finished)
            m_finished.push_back(std::move(finished));
        --m_unfinished;
    }
}

void Recorder::runFinished() {
    std::vector<std::function<void()>> finished;
    {
        const std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
        if (m_unfinished == 0)
            m_poll->stop(); // started again by the next job
    }
    // Run after the lock is released: these functions may call onWorker(), which takes the same
    // mutex and would deadlock.
    for (const auto& f : finished)
        f();
}

void Recorder::recordWatched(int position) {
    add([&](Record& r) { r.addWatched(position, m_today()); });
}

void Recorder::recordTraced(int position, int helpedStrokes) {
    add([&](Record& r) { r.addTraced(position, helpedStrokes, m_today()); });
}

void Recorder::recordWritten(int position, bool allStrokesRight, bool endingsRight) {
    add([&](Record& r) { r.addWritten(position, allStrokesRight, endingsRight, m_today()); });
}

void Recorder::add(const std::function<void(Record&)>& event) {
    event(m_pending);
    show();
    startSave();
}

void Recorder::startSave() {
    if (m_saving || m_pending.empty())
        return;
    m_saving = true;
    // Two events that arrive during a save gather in m_pending and go out together in the next
    // one. The job has its own copy, because clear() may empty m_inSave while the worker is still
    // writing.
    m_inSave = std::exchange(m_pending, Record{});
    onWorker([this, file = m_file.get(), events = m_inSave]() -> std::function<void()> {
        RecordFile::Saved saved;
        bool ok = true;
        try {
            saved = file->save(events);
        } catch (const RecordNotKept&) {
            ok = false;
        }
        return [this, saved, ok] { savedBy(saved.record, saved.setAside, ok); };
    });
}

void Recorder::savedBy(const Record& onDisk, const QString& setAside, bool ok) {
    m_saving = false;
    if (ok) {
        // A clear queued behind this save will put it aside: until then the list already shows nothing.
        if (m_clearsUnderWay == 0)
            m_known = onDisk;
    } else {
        // Kept for the next try, and shown for the rest of the run.
        m_pending.merge(m_inSave);
        say(m_saidNotKept, notKeptNotice());
    }
    // Emptied before show(), or the events now in m_known would be merged in a second time.
    m_inSave = Record{};
    if (!setAside.isEmpty())
        say(m_saidUnreadable, unreadableNotice());
    show();
    emit saved();
    // After a failure the next event starts the next try; trying again at once would loop for as
    // long as the disk refuses.
    if (ok)
        startSave();
}

void Recorder::clear() {
    ++m_clearsUnderWay;
    m_known = Record{};
    m_pending = Record{};
    // A save under way is not stopped, but if it fails, savedBy() now has nothing to merge back,
    // so cleared events do not return.
    m_inSave = Record{};
    show();
    onWorker([this, file = m_file.get()]() -> std::function<void()> {
        bool ok = true;
        try {
            file->clear();
        } catch (const RecordNotKept&) {
            ok = false;
        }
        return [this, ok] {
            --m_clearsUnderWay;
            if (!ok)
                say(m_saidNotKept, notKeptNotice());
            emit cleared();
        };
    });
}

void Recorder::show() {
    m_shown = m_known;
    m_shown.merge(m_inSave);
    m_shown.merge(m_pending);
    emit changed();
}

void Recorder::say(bool& said, const QString& text) {
    if (said)
        return;
    said = true;
    emit notice(text);
}

} // namespace progress
