#include "progress/Recorder.h"

#include <utility>

#include "progress/RecordFile.h"

namespace progress {

QString Recorder::unreadableNotice() {
    return QStringLiteral("まえの きろくが よめなかったので、あたらしい きろくを はじめます。");
}

QString Recorder::notKeptNotice() {
    return QString::fromUtf8(RecordNotKept().what());
}

Recorder::Recorder(const QString& folder, QObject* parent)
    : QObject(parent), m_file(std::make_unique<RecordFile>(folder)), m_worker(new QObject) {
    m_thread.setObjectName(QStringLiteral("progress"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    onWorker([this, file = m_file.get()] {
        const RecordFile::Loaded loaded = file->load();
        QMetaObject::invokeMethod(
            this,
            [this, loaded] {
                m_known = loaded.record;
                m_loaded = true;
                show();
                if (!loaded.setAside.isEmpty())
                    say(m_saidUnreadable, unreadableNotice());
                if (!loaded.canSave)
                    say(m_saidNotKept, notKeptNotice());
                emit this->loaded();
            },
            Qt::QueuedConnection);
    });
}

Recorder::~Recorder() {
    // What has been done must not be lost at the end of the run: the last save is waited for. The quit goes
    // behind it in the worker's queue, so everything queued before runs first.
    Record events = m_pending;
    onWorker([file = m_file.get(), events] {
        if (!events.empty()) {
            try {
                file->save(events);
            } catch (const RecordNotKept&) {
                // Already said during the run; nothing more can be done at the end of it.
            }
        }
        QThread::currentThread()->quit();
    });
    m_thread.wait();
    delete m_worker;
}

template <typename Work> void Recorder::onWorker(Work work) {
    QMetaObject::invokeMethod(m_worker, std::move(work), Qt::QueuedConnection);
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
    m_inSave = std::exchange(m_pending, Record{});
    onWorker([this, file = m_file.get(), events = m_inSave] {
        RecordFile::Saved saved;
        bool ok = true;
        try {
            saved = file->save(events);
        } catch (const RecordNotKept&) {
            ok = false;
        }
        QMetaObject::invokeMethod(
            this, [this, saved, ok] { savedBy(saved.record, saved.setAside, ok); }, Qt::QueuedConnection);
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
    m_inSave = Record{};
    if (!setAside.isEmpty())
        say(m_saidUnreadable, unreadableNotice());
    show();
    emit saved();
    if (ok)
        startSave();
}

void Recorder::clear() {
    ++m_clearsUnderWay;
    m_known = Record{};
    m_pending = Record{};
    m_inSave = Record{};
    show();
    onWorker([this, file = m_file.get()] {
        bool ok = true;
        try {
            file->clear();
        } catch (const RecordNotKept&) {
            ok = false;
        }
        QMetaObject::invokeMethod(
            this,
            [this, ok] {
                --m_clearsUnderWay;
                if (!ok)
                    say(m_saidNotKept, notKeptNotice());
                emit cleared();
            },
            Qt::QueuedConnection);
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
