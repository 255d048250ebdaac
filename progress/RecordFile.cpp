#include "progress/RecordFile.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "base/UniqueFd.h"
#include "progress/RecordJson.h"

namespace progress {

namespace {

// A record is a few kilobytes; anything much larger is not one of ours.
constexpr qint64 kLargestRecord = 4 * 1024 * 1024;
constexpr int kLockWaitMs = 10000;
const QString kTempPrefix = QStringLiteral(".progress.json.");
const QString kTempSuffix = QStringLiteral(".new");

QByteArray local(const QString& path) {
    return QFile::encodeName(path);
}

struct Missing {};
struct Unreadable {};
using OnDisk = std::variant<Missing, Unreadable, Record>;

// Opens without following a link and without waiting on a FIFO, then reads only a regular file.
OnDisk readRecord(const QString& path) {
    base::UniqueFd fd(::open(local(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT ? OnDisk(Missing{}) : OnDisk(Unreadable{});
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestRecord)
        return Unreadable{};
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Unreadable{};
        if (n == 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > kLargestRecord)
            return Unreadable{};
    }
    try {
        return fromJson(bytes);
    } catch (const UnreadableRecord&) {
        return Unreadable{};
    }
}

// Renames `path` to `path` + "." + `label` + "-" + a time stamp, never over an existing name. Returns the
// new name, or an empty string when it cannot be moved.
QString renameAside(const QString& path, const QString& label) {
    const QString stem =
        path + u'.' + label + u'-' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString target = n == 1 ? stem : stem + u'-' + QString::number(n);
        if (::renameat2(AT_FDCWD, local(path).constData(), AT_FDCWD, local(target).constData(),
                        RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void syncFolder(const QString& folder) {
    base::UniqueFd fd(::open(local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// New files left by a save that was killed half-way; only ever removed while the lock is held, when no
// save of any copy is running.
void removeAbandonedNewFiles(const QString& folder) {
    QDir dir(folder);
    const QStringList names =
        dir.entryList({kTempPrefix + u'*' + kTempSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        ::unlink(local(dir.filePath(name)).constData());
}

} // namespace

RecordNotKept::RecordNotKept()
    : std::runtime_error("きろくを のこせません。つぎに ひらいた ときには きえて います。") {}

RecordFile::RecordFile(QString folder) : m_folder(std::move(folder)) {}

QString RecordFile::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/" KT_APP_ID);
}

QString RecordFile::path() const {
    return m_folder + QStringLiteral("/") + QString::fromLatin1(kFileName);
}

namespace {

// Holds the folder's lock for one operation; empty when the folder cannot be made or locked.
std::unique_ptr<QLockFile> lockFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        return nullptr;
    // A folder we may not write to would keep the lock waiting for its whole timeout.
    if (::faccessat(AT_FDCWD, local(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return nullptr;
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/progress.json.lock"));
    if (!lock->tryLock(kLockWaitMs))
        return nullptr;
    return lock;
}

} // namespace

RecordFile::Loaded RecordFile::load() {
    Loaded loaded;
    // A record is only ever replaced whole (by rename), so it can be read without the lock; the lock is
    // needed only to move an unreadable one aside, where another copy may be doing the same.
    loaded.canSave = QDir().mkpath(m_folder) &&
                     ::faccessat(AT_FDCWD, local(m_folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
    OnDisk onDisk = readRecord(path());
    if (std::holds_alternative<Unreadable>(onDisk)) {
        const auto lock = lockFolder(m_folder);
        loaded.canSave = lock != nullptr;
        onDisk = readRecord(path());
        if (std::holds_alternative<Unreadable>(onDisk) && lock)
            loaded.setAside = renameAside(path(), QStringLiteral("unreadable"));
    }
    if (const Record* record = std::get_if<Record>(&onDisk))
        loaded.record = *record;
    return loaded;
}

RecordFile::Saved RecordFile::save(const Record& events) {
    const auto lock = lockFolder(m_folder);
    if (!lock)
        throw RecordNotKept();
    Saved saved;
    const OnDisk onDisk = readRecord(path());
    if (const Record* record = std::get_if<Record>(&onDisk)) {
        saved.record = *record;
    } else if (std::holds_alternative<Unreadable>(onDisk)) {
        saved.setAside = renameAside(path(), QStringLiteral("unreadable"));
        if (saved.setAside.isEmpty())
            throw RecordNotKept();
    }
    saved.record.merge(events);
    removeAbandonedNewFiles(m_folder);

    const auto hook = [this](SavePoint point) {
        if (savePointHook)
            savePointHook(point);
    };
    const QString newFile = m_folder + u'/' + kTempPrefix +
                            QString::number(QRandomGenerator::system()->generate64(), 16) + kTempSuffix;
    base::UniqueFd fd(
        ::open(local(newFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd)
        throw RecordNotKept();
    hook(SavePoint::Created);
    const bool written = writeAll(fd.get(), toJson(saved.record));
    hook(SavePoint::Written);
    const bool synced = written && ::fsync(fd.get()) == 0;
    fd.reset();
    if (synced)
        hook(SavePoint::Synced);
    if (!synced || ::rename(local(newFile).constData(), local(path()).constData()) != 0) {
        ::unlink(local(newFile).constData());
        throw RecordNotKept();
    }
    hook(SavePoint::Renamed);
    syncFolder(m_folder);
    return saved;
}

QString RecordFile::clear() {
    const auto lock = lockFolder(m_folder);
    if (!lock)
        throw RecordNotKept();
    if (std::holds_alternative<Missing>(readRecord(path())))
        return {};
    const QString aside = renameAside(path(), QStringLiteral("old"));
    if (aside.isEmpty())
        throw RecordNotKept();
    syncFolder(m_folder);
    return aside;
}

} // namespace progress
