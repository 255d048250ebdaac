// The temporary files in a folder others may share: whatever stands at the name before a press, a second
// copy of the program in the same folder, and the name swapped between the export and the play. A press
// plays its own clip or reports that the file cannot be created; it never writes through a link, never
// blocks, never plays a file it did not write, and never leaves anything behind but the two names.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QtTest>

#include "app/Application.h"
#include "base/MonotonicClock.h"
#include "support/Notifications.h"
#include "support/PlayWindow.h"

using playback::Notification;
using testsupport::FixtureClip;
using testsupport::FixtureClips;
using testsupport::readWholeFile;
using testsupport::WatchedPlayWindow;

namespace {

// The user who presses: an ordinary one, also when the tests run as root.
constexpr uid_t kNobody = 65534;

enum class Standing {
    Nothing,
    OwnEarlierClip,
    ForeignFile,
    HardLinkToOurFile,
    SymbolicLink,
    Fifo,
    Directory
};
enum class Folder { Writable, ReadOnly };
enum class Place { SlotName, OtherName, CacheFolder }; // where a press's clip lands

// Everything in a folder, hidden entries included.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray local(const QString& path) {
    return QFile::encodeName(path);
}

struct stat lstatOf(const QString& path) {
    struct stat info {};
    if (::lstat(local(path).constData(), &info) != 0)
        info.st_ino = 0;
    return info;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file the acting user owns.
void makeOwnFile(const QString& path, const QByteArray& bytes, uid_t user) {
    writeBytes(path, bytes);
    if (::geteuid() == 0)
        QCOMPARE(::chown(local(path).constData(), user, user), 0);
}

using testsupport::notifications;

// A copy of the window in a process of its own (support/WindowProcess.cpp), driven by lines.
class WindowProcess {
public:
    WindowProcess(const QString& clipFile, const QString& folder) {
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KT_WINDOW_PROCESS), {clipFile});
    }
    ~WindowProcess() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    void send(const QByteArray& line) { m_process.write(line + '\n'); }
    // The next line starting with `prefix`; lines before it are dropped unless they are notifications,
    // which are counted. Empty after the timeout.
    QString expect(const QString& prefix, int timeoutMs = 10000) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(u"notified"_qs))
                    m_notifications << line;
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }
    // The notifications seen so far, taken out of the record.
    QStringList takeNotifications() { return std::exchange(m_notifications, {}); }

private:
    QProcess m_process;
    QStringList m_notifications;
};

// The press's interval on CLOCK_MONOTONIC from a "pressed ok" line.
std::pair<qint64, qint64> pressInterval(const QString& line) {
    const QStringList words = line.split(' ');
    return {words.value(3).toLongLong(), words.value(4).toLongLong()};
}

} // namespace

class TestTempFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void press_overWhatStandsAtTheName_data();
    void press_overWhatStandsAtTheName();
    void stickyFolderWithAnotherUsersFilesAtBothNames_playsFromTheCacheFolder();
    void rootFolderAsWorkingFolder_playsFromTheCacheFolder();
    void pressAsRoot_overAnotherUsersWritableFile_playsAFileOnlyRootCanChange();
    void twoProcesses_pressingInTurn_everyPressPlaysItsOwnClip();
    void twoProcesses_pressingTogether_everyPressPlaysItsOwnClip();
    void nameSwappedBetweenExportAndPlay_playsOwnClipWithoutBlocking_data();
    void nameSwappedBetweenExportAndPlay_playsOwnClipWithoutBlocking();

private:
    void pressInTurnOrTogether(bool together);
    std::optional<testsupport::TemporaryWorkingFolder> m_folder;
    std::optional<testsupport::TemporaryCacheFolder> m_cache;
};

void TestTempFiles::initTestCase() {
    app::setUpApplication();
}

void TestTempFiles::init() {
    m_folder.emplace();
    m_cache.emplace();
}

void TestTempFiles::cleanup() {
    m_folder.reset();
    m_cache.reset();
}

void TestTempFiles::press_overWhatStandsAtTheName_data() {
    QTest::addColumn<Standing>("standing");
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<Place>("playedFrom");
    const struct {
        const char* name;
        Standing standing;
        Place inWritableFolder;
    } cases[] = {
        {"nothing", Standing::Nothing, Place::SlotName},
        {"our own earlier clip", Standing::OwnEarlierClip, Place::SlotName},
        {"another user's file, read-only for us", Standing::ForeignFile, Place::SlotName},
        {"hard link to a file of ours", Standing::HardLinkToOurFile, Place::SlotName},
        {"symbolic link to a file of ours", Standing::SymbolicLink, Place::SlotName},
        {"FIFO", Standing::Fifo, Place::SlotName},
        {"directory", Standing::Directory, Place::OtherName},
    };
    for (const auto& c : cases) {
        QTest::addRow("%s, writable folder", c.name) << c.standing << Folder::Writable << c.inWritableFolder;
        QTest::addRow("%s, read-only folder", c.name) << c.standing << Folder::ReadOnly << Place::CacheFolder;
    }
}

void TestTempFiles::press_overWhatStandsAtTheName() {
    QFETCH(Standing, standing);
    QFETCH(Folder, folder);
    QFETCH(Place, playedFrom);
    const bool root = ::geteuid() == 0;
    if (standing == Standing::ForeignFile && !root)
        QSKIP("another user's file can only be made by root");
    const uid_t user = root ? kNobody : ::getuid();
    const QString here = m_folder->path();
    if (root)
        QCOMPARE(::chown(local(here).constData(), user, user), 0);
    QTemporaryDir elsewhere; // the files links point to, on the same file system
    const QString victim = elsewhere.filePath("homework.txt");
    const QByteArray victimBytes("a file of ours that no press may change");
    testsupport::FixtureClip wide;
    wide.width = 320;
    FixtureClips clips({{0, wide}});
    WatchedPlayWindow w(clips.directory());

    switch (standing) {
    case Standing::Nothing:
        break;
    case Standing::OwnEarlierClip:
        makeOwnFile("temp2.wmv", clips.bytes(1), user);
        break;
    case Standing::ForeignFile:
        // Left by a run as root: root's, mode 0644. A second link elsewhere keeps it in view.
        writeBytes("temp2.wmv", victimBytes);
        QCOMPARE(::chmod("temp2.wmv", 0644), 0);
        QCOMPARE(::link("temp2.wmv", local(victim).constData()), 0);
        break;
    case Standing::HardLinkToOurFile:
        makeOwnFile(victim, victimBytes, user);
        QCOMPARE(::link(local(victim).constData(), "temp2.wmv"), 0);
        break;
    case Standing::SymbolicLink:
        makeOwnFile(victim, victimBytes, user);
        QCOMPARE(::symlink(local(victim).constData(), "temp2.wmv"), 0);
        break;
    case Standing::Fifo:
        QCOMPARE(::mkfifo("temp2.wmv", 0666), 0);
        break;
    case Standing::Directory:
        QVERIFY(QDir().mkdir("temp2.wmv"));
        break;
    }
    const struct stat before = lstatOf("temp2.wmv");
    const QStringList entriesBefore = entriesOf(here);
    if (folder == Folder::ReadOnly)
        QCOMPARE(::chmod(local(here).constData(), 0555), 0);
    const QString played = playedFrom == Place::SlotName    ? here + "/temp2.wmv"
                           : playedFrom == Place::OtherName ? here + "/temp1.wmv"
                                                            : m_cache->clipFolder() + "/temp2.wmv";

    {
        testsupport::ActAsOrdinaryUser acting;
        w.press(0);
    }

    QVERIFY2(w.errors.shown().isEmpty(), qPrintable(w.errors.shown().value(0).text));
    QCOMPARE(w.player->displayRect(), QRect(0, 0, 160, 60)); // half of the clip of entry 0
    QVERIFY(w.notified.wait(5000));
    QCOMPARE(notifications(w.notified), QList{Notification::Successful});
    QCOMPARE(readWholeFile(played), clips.bytes(0));
    const struct stat after = lstatOf(played);
    QVERIFY(S_ISREG(after.st_mode));
    QCOMPARE(after.st_nlink, nlink_t(1));
    QCOMPARE(after.st_uid, user);
    if (playedFrom == Place::SlotName) {
        QCOMPARE(entriesOf(here), QStringList{"temp2.wmv"});
    } else {
        // What stood at the slot's name is as it was.
        const struct stat standingAfter = lstatOf("temp2.wmv");
        QCOMPARE(standingAfter.st_ino, before.st_ino);
        QCOMPARE(standingAfter.st_mode, before.st_mode);
        if (standing == Standing::OwnEarlierClip)
            QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(1));
        QStringList expected = entriesBefore;
        if (playedFrom == Place::OtherName)
            expected << "temp1.wmv";
        expected.sort();
        QCOMPARE(entriesOf(here), expected);
    }
    if (QFile::exists(victim)) {
        QCOMPARE(readWholeFile(victim), victimBytes);
        QCOMPARE(lstatOf(victim).st_uid, standing == Standing::ForeignFile ? uid_t(0) : user);
    }
    QVERIFY(w.play->isEnabled());

    // The slots alternate as after any play: once the folder takes files again, the next press plays
    // from temp1.wmv there.
    QCOMPARE(::chmod(local(here).constData(), 0755), 0);
    if (standing == Standing::Directory)
        QVERIFY(QDir().rmdir("temp2.wmv"));
    {
        testsupport::ActAsOrdinaryUser acting;
        w.press(2);
    }
    QVERIFY(w.notified.wait(5000));
    QCOMPARE(readWholeFile("temp1.wmv"), clips.bytes(2));
    QCOMPARE(w.errors.shown().size(), 0);
    if (QFile::exists(victim))
        QCOMPARE(readWholeFile(victim), victimBytes);
}

void TestTempFiles::stickyFolderWithAnotherUsersFilesAtBothNames_playsFromTheCacheFolder() {
    // Like the system's temporary folder: anyone may add files, only their owner may replace them. Another
    // user's files at the names must not stop our plays.
    if (::geteuid() != 0)
        QSKIP("another user's files can only be made by root");
    const QString here = m_folder->path();
    QCOMPARE(::chmod(local(here).constData(), 01777), 0);
    writeBytes("temp2.wmv", "root's");
    FixtureClips clips;
    WatchedPlayWindow w(clips.directory());
    QStringList played;
    connect(&w.form, &TForm1::clipWritten, this, [&](const QString& name) { played << name; });

    for (int press = 0; press < 3; ++press) {
        if (press == 1) { // both names blocked from the second press on
            QVERIFY(QFile::remove("temp1.wmv"));
            writeBytes("temp1.wmv", "root's too");
        }
        {
            testsupport::ActAsOrdinaryUser acting;
            w.press(press);
        }
        QVERIFY(w.notified.wait(5000));
    }

    QVERIFY2(w.errors.shown().isEmpty(), qPrintable(w.errors.shown().value(0).text));
    const QString cache = m_cache->clipFolder();
    QCOMPARE(played, (QStringList{"temp1.wmv", cache + "/temp1.wmv", cache + "/temp2.wmv"}));
    QCOMPARE(readWholeFile("temp2.wmv"), QByteArray("root's"));
    QCOMPARE(readWholeFile("temp1.wmv"), QByteArray("root's too"));
}

void TestTempFiles::rootFolderAsWorkingFolder_playsFromTheCacheFolder() {
    // As some launchers start programs.
    if (::geteuid() != 0 && ::access("/", W_OK) == 0)
        QSKIP("the root folder is writable for this user");
    FixtureClips clips;
    WatchedPlayWindow w(clips.directory());
    QVERIFY(QDir::setCurrent("/"));
    QSignalSpy written(&w.form, &TForm1::clipWritten);

    {
        testsupport::ActAsOrdinaryUser acting; // root could write there
        w.press(0);
    }

    QVERIFY2(w.errors.shown().isEmpty(), qPrintable(w.errors.shown().value(0).text));
    QVERIFY(w.notified.wait(5000));
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.front().front().toString(), m_cache->clipFolder() + "/temp2.wmv");
    QCOMPARE(readWholeFile(m_cache->clipFolder() + "/temp2.wmv"), clips.bytes(0));
    QVERIFY(!QFileInfo::exists("/temp2.wmv"));
}

void TestTempFiles::pressAsRoot_overAnotherUsersWritableFile_playsAFileOnlyRootCanChange() {
    // A run with sudo in a folder where another user left a world-writable file at the name.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QCOMPARE(::chmod(local(m_folder->path()).constData(), 0755), 0); // they may look in, not write
    QTemporaryDir elsewhere;
    const QString kept = elsewhere.filePath("their-file");
    const QByteArray theirBytes("another user's file");
    writeBytes("temp2.wmv", theirBytes);
    QCOMPARE(::chown("temp2.wmv", kNobody, kNobody), 0);
    QCOMPARE(::chmod("temp2.wmv", 0666), 0);
    QCOMPARE(::link("temp2.wmv", local(kept).constData()), 0);
    testsupport::FixtureClip longClip = FixtureClips::longClip(320);
    FixtureClips clips({{0, longClip}});
    WatchedPlayWindow w(clips.directory());

    w.press(0);

    QVERIFY(w.errors.shown().isEmpty());
    QCOMPARE(readWholeFile(kept), theirBytes);
    QCOMPARE(lstatOf(kept).st_uid, kNobody);
    const struct stat played = lstatOf("temp2.wmv");
    QCOMPARE(played.st_uid, uid_t(0));
    QCOMPARE(played.st_nlink, nlink_t(1));
    QCOMPARE(played.st_mode & 0022, mode_t(0));
    {
        testsupport::ActAsOrdinaryUser other; // while root plays it, the other user cannot change it
        errno = 0;
        const int fd = ::open("temp2.wmv", O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(fd, -1);
        QCOMPARE(errno, EACCES);
    }
    QVERIFY(w.player->isOpen());
    QVERIFY(w.notified.wait(10000));
    QCOMPARE(notifications(w.notified), QList{Notification::Successful});
    QCOMPARE(entriesOf(m_folder->path()), QStringList{"temp2.wmv"});
}

void TestTempFiles::pressInTurnOrTogether(bool together) {
    QTemporaryDir clipsDir;
    FixtureClip narrow; // 160 x 120: 80 x 60 in the panel
    narrow.frameCount = 5;
    FixtureClip wide = narrow; // 320 x 120: 160 x 60
    wide.width = 320;
    testsupport::writeFixtureClip(clipsDir.filePath("narrow.wmv"), narrow);
    testsupport::writeFixtureClip(clipsDir.filePath("wide.wmv"), wide);
    WindowProcess first(clipsDir.filePath("narrow.wmv"), m_folder->path());
    WindowProcess second(clipsDir.filePath("wide.wmv"), m_folder->path());
    QVERIFY(!first.expect("ready").isEmpty());
    QVERIFY(!second.expect("ready").isEmpty());
    const QString successful = QString::number(int(Notification::Successful));
    constexpr int kRounds = 20;
    int overlapping = 0;
    std::vector<double> skewsMs; // between the two presses' starts

    for (int round = 0; round < kRounds; ++round) {
        const QByteArray press = "press " + QByteArray::number(round % catalogue::RSMaxNum);
        QString firstPressed, secondPressed;
        if (together) {
            const qint64 at = base::monotonicNanos() + 100'000'000; // in 100 ms
            first.send(press + ' ' + QByteArray::number(at));
            second.send(press + ' ' + QByteArray::number(at));
            firstPressed = first.expect("pressed");
            secondPressed = second.expect("pressed");
        } else {
            first.send(press);
            firstPressed = first.expect("pressed");
            QVERIFY2(!first.expect("notified").isEmpty(), qPrintable(firstPressed));
            second.send(press);
            secondPressed = second.expect("pressed");
        }
        QVERIFY2(firstPressed.startsWith("pressed ok 80x60 "), qPrintable(firstPressed));
        QVERIFY2(secondPressed.startsWith("pressed ok 160x60 "), qPrintable(secondPressed));
        if (together) {
            QVERIFY(!first.expect("notified").isEmpty());
            const auto [firstStart, firstEnd] = pressInterval(firstPressed);
            const auto [secondStart, secondEnd] = pressInterval(secondPressed);
            overlapping += firstStart < secondEnd && secondStart < firstEnd;
            skewsMs.push_back(std::abs(firstStart - secondStart) / 1e6);
        }
        QVERIFY(!second.expect("notified").isEmpty());
        for (WindowProcess* window : {&first, &second}) {
            const QStringList seen = window->takeNotifications();
            QCOMPARE(seen.size(), 1);
            QCOMPARE(seen.front().section(' ', 1, 1), successful);
        }
    }

    first.send("quit");
    second.send("quit");
    const QString expectedTotal = QStringLiteral("total %1 %1 0").arg(kRounds);
    QCOMPARE(first.expect("total"), expectedTotal);
    QCOMPARE(second.expect("total"), expectedTotal);
    QCOMPARE(entriesOf(m_folder->path()), (QStringList{"temp1.wmv", "temp2.wmv"}));
    if (together) {
        std::ranges::sort(skewsMs);
        qInfo("presses that overlapped the other window's: %d of %d; their starts apart by %.1f ms (median)",
              overlapping, kRounds, skewsMs[skewsMs.size() / 2]);
    }
}

void TestTempFiles::twoProcesses_pressingInTurn_everyPressPlaysItsOwnClip() {
    pressInTurnOrTogether(false);
}

void TestTempFiles::twoProcesses_pressingTogether_everyPressPlaysItsOwnClip() {
    pressInTurnOrTogether(true);
}

void TestTempFiles::nameSwappedBetweenExportAndPlay_playsOwnClipWithoutBlocking_data() {
    QTest::addColumn<QString>("swappedIn");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("symbolic link to another clip") << "link";
    QTest::newRow("another clip") << "clip";
}

void TestTempFiles::nameSwappedBetweenExportAndPlay_playsOwnClipWithoutBlocking() {
    QFETCH(QString, swappedIn);
    FixtureClip wide;
    wide.width = 320;
    FixtureClips clips({{0, wide}});
    // The decoy is a good clip of another size: playing it would show in the display rectangle.
    QTemporaryDir elsewhere;
    const QString decoy = elsewhere.filePath("decoy.wmv");
    FixtureClip decoyClip;
    decoyClip.width = 96;
    decoyClip.height = 64;
    testsupport::writeFixtureClip(decoy, decoyClip);
    const QByteArray decoyBytes = readWholeFile(decoy);
    const QByteArray staged = local(m_folder->path() + "/staged");
    if (swappedIn == "fifo")
        QCOMPARE(::mkfifo(staged.constData(), 0666), 0);
    else if (swappedIn == "link")
        QCOMPARE(::symlink(local(decoy).constData(), staged.constData()), 0);
    else
        QVERIFY(QFile::copy(decoy, QFile::decodeName(staged)));
    const QByteArray target = local(m_folder->path() + "/temp2.wmv");

    // Another process renames the staged entry over the name when told to, and answers 's'. If the press
    // has not finished 3 s later it is stuck in an open of the FIFO: the helper then opens the FIFO for
    // writing, which frees it, and answers 'B' (blocked) instead of 'F' (finished).
    int toSwapper[2], fromSwapper[2];
    QVERIFY(::pipe(toSwapper) == 0 && ::pipe(fromSwapper) == 0);
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        char command = 0;
        if (::read(toSwapper[0], &command, 1) != 1 || ::rename(staged.constData(), target.constData()) != 0)
            ::_exit(1);
        char answer = 's';
        if (::write(fromSwapper[1], &answer, 1) != 1)
            ::_exit(1);
        pollfd finished{toSwapper[0], POLLIN, 0};
        answer = 'F';
        if (::poll(&finished, 1, 3000) == 0) {
            answer = 'B';
            const int unblock = ::open(target.constData(), O_WRONLY | O_NONBLOCK);
            if (unblock >= 0)
                ::close(unblock);
        }
        [[maybe_unused]] auto n = ::write(fromSwapper[1], &answer, 1);
        ::_exit(0);
    }
    WatchedPlayWindow w(clips.directory());
    char swapped = 0;
    connect(&w.form, &TForm1::clipWritten, this, [&](const QString& fileName) {
        QCOMPARE(fileName, QString("temp2.wmv"));
        QCOMPARE(::write(toSwapper[1], "x", 1), ssize_t(1));
        QCOMPARE(::read(fromSwapper[0], &swapped, 1), ssize_t(1));
    });

    w.press(0);

    QCOMPARE(::write(toSwapper[1], "x", 1), ssize_t(1));
    char finished = 0;
    QCOMPARE(::read(fromSwapper[0], &finished, 1), ssize_t(1));
    int status = 0;
    ::waitpid(swapper, &status, 0);
    for (int fd : {toSwapper[0], toSwapper[1], fromSwapper[0], fromSwapper[1]})
        ::close(fd);
    QCOMPARE(swapped, 's');
    QCOMPARE(finished, 'F');
    QVERIFY(w.errors.shown().isEmpty());
    QCOMPARE(w.player->displayRect(), QRect(0, 0, 160, 60)); // our clip, not the decoy's 48 x 32
    QVERIFY(w.notified.wait(5000));
    QCOMPARE(notifications(w.notified), QList{Notification::Successful});
    QCOMPARE(readWholeFile(decoy), decoyBytes);
}

QTEST_MAIN(TestTempFiles)
#include "tst_tempfiles.moc"
