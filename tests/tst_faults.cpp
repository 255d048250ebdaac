// A bad disk, a busy folder, an unplayable clip or missing video libraries never take the program down:
// each failed press is reported, and the program plays again once the cause has gone.
#include <cerrno>
#include <csignal>
#include <optional>

#include <dlfcn.h>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QProcess>
#include <QtTest>

#include "app/Application.h"
#include "app/ErrorDialog.h"
#include "playback/MediaError.h"
#include "support/ErrorBoxWatcher.h"
#include "support/PlayWindow.h"

using testsupport::FixtureClips;
using testsupport::PlayWindow;
using testsupport::readWholeFile;
using testsupport::WatchedPlayWindow;

namespace {

// Lowers the limit on the size of files this process writes; the kernel then fails the write that
// crosses it, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_previous.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// What goes wrong during a press.
enum class Fault {
    ReadOnlyFolder,       // the temporary file cannot be created in the working folder
    DirectoryAtTheName,   // the same, for a folder standing at the slot's name
    WorkingFolderDeleted, // the same, for a working folder that is gone
    DiskFull,             // the write fails part-way, wherever it goes
    UnplayableClip,       // the file is written, but the device cannot open it
};

// Everything in the working folder, hidden entries included.
QStringList entriesHere() {
    return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name);
}

QString otherName(const QString& name) {
    return name == "temp1.wmv" ? "temp2.wmv" : "temp1.wmv";
}

// The error box's text for a fault that no place escapes, when the press writes to `name` in `here`
// and then in `cache`.
QString boxText(Fault fault, const QString& here, const QString& cache, const QString& name) {
    switch (fault) {
    case Fault::DiskFull: {
        QStringList lines{u"書き順の動画を書き出せる場所が見つかりませんでした。"_qs};
        for (const QString& path : {here + "/" + name, here + "/" + otherName(name), cache + "/" + name,
                                    cache + "/" + otherName(name)})
            lines << u"ストリームへの書き込みエラー。ファイル \""_qs + path +
                         u"\" に書き込めません。ファイルが大きすぎて書き込めません。"_qs;
        return lines.join(u'\n');
    }
    case Fault::UnplayableClip:
        return app::withClosingPeriod(QString::fromUtf8(playback::errorText(playback::ErrorCode::NotAClip)));
    default:
        return {};
    }
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failedPress_reportsThenPlaysAgain_data();
    void failedPress_reportsThenPlaysAgain();
    void pressAtABadPlace_playsFromTheNextPlaceWithoutABox_data();
    void pressAtABadPlace_playsFromTheNextPlaceWithoutABox();
    void workingFolderDeleted_pressReportsAndWindowStaysUsable();
    void secondCopyInSameFolder_pressWhileTheOtherPlays_bothPlayTheirOwnClip();
    void videoLibrariesMissing_errorBoxNamesTheLibrary();

private:
    std::optional<testsupport::TemporaryWorkingFolder> m_folder;
    std::optional<testsupport::TemporaryCacheFolder> m_cache;
};

void TestFaults::initTestCase() {
    app::setUpApplication();
}

void TestFaults::init() {
    m_folder.emplace();
    m_cache.emplace();
}

void TestFaults::cleanup() {
    m_folder.reset();
    m_cache.reset();
}

void TestFaults::failedPress_reportsThenPlaysAgain_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("playedBefore"); // a press that played came first: the failing one writes temp1
    for (const bool playedBefore : {false, true}) {
        const char* when = playedBefore ? "after a play" : "first press";
        QTest::addRow("disk full, %s", when) << Fault::DiskFull << playedBefore;
        QTest::addRow("unplayable clip, %s", when) << Fault::UnplayableClip << playedBefore;
    }
}

void TestFaults::failedPress_reportsThenPlaysAgain() {
    QFETCH(Fault, fault);
    QFETCH(bool, playedBefore);
    constexpr int kFailing = 1; // the entry pressed while the fault is there
    constexpr int kOther = 0;
    testsupport::FixtureClip wide; // its own bytes, so the file shows which entry was written
    wide.width = 320;
    FixtureClips clips({{kFailing, wide}});
    if (fault == Fault::UnplayableClip)
        clips.replace(kFailing, QByteArray(4000, 'x'));
    QVERIFY(clips.bytes(kFailing).size() > 1000); // crosses the full disk's limit
    WatchedPlayWindow w(clips.directory());
    if (playedBefore) {
        w.press(kOther);
        QVERIFY(w.notified.wait(5000));
    }
    const int slot = w.form.fileCheck();
    const QString name = slot == 1 ? "temp1.wmv" : "temp2.wmv";
    const QStringList entriesBefore = entriesHere();

    {
        std::optional<FileSizeLimit> fullDisk;
        if (fault == Fault::DiskFull)
            fullDisk.emplace(1000);
        w.press(kFailing);
    }

    QCOMPARE(w.errors.shown().size(), 1);
    QCOMPARE(w.errors.shown().front().text, boxText(fault, m_folder->path(), m_cache->clipFolder(), name));
    QVERIFY(w.play->isEnabled());
    QCOMPARE(w.form.fileCheck(), slot);
    // A failed export leaves the clip played before open; a failed open has closed it already.
    QCOMPARE(w.player->isOpen(), playedBefore && fault != Fault::UnplayableClip);
    if (fault == Fault::UnplayableClip) {
        QCOMPARE(readWholeFile(name), clips.bytes(kFailing));
    } else {
        // Nothing written is left behind, not even part of a file, here or in the cache folder.
        QCOMPARE(entriesHere(), entriesBefore);
        QCOMPARE(
            QDir(m_cache->clipFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    // Once the cause has gone, the button plays again.
    const int next = fault == Fault::UnplayableClip ? kOther : kFailing;
    w.press(next);
    QCOMPARE(readWholeFile(name), clips.bytes(next));
    QVERIFY(w.notified.wait(5000));
    QCOMPARE(w.notified.count(), playedBefore ? 2 : 1);
    QCOMPARE(w.form.fileCheck(), 3 - slot);
    QCOMPARE(w.errors.shown().size(), 1);
}

void TestFaults::pressAtABadPlace_playsFromTheNextPlaceWithoutABox_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("playedBefore");
    for (const bool playedBefore : {false, true}) {
        const char* when = playedBefore ? "after a play" : "first press";
        QTest::addRow("read-only folder, %s", when) << Fault::ReadOnlyFolder << playedBefore;
        QTest::addRow("directory at the name, %s", when) << Fault::DirectoryAtTheName << playedBefore;
        QTest::addRow("working folder deleted, %s", when) << Fault::WorkingFolderDeleted << playedBefore;
    }
}

void TestFaults::pressAtABadPlace_playsFromTheNextPlaceWithoutABox() {
    QFETCH(Fault, fault);
    QFETCH(bool, playedBefore);
    constexpr int kPressed = 1;
    testsupport::FixtureClip wide;
    wide.width = 320;
    FixtureClips clips({{kPressed, wide}});
    WatchedPlayWindow w(clips.directory());
    if (playedBefore) {
        w.press(0);
        QVERIFY(w.notified.wait(5000));
    }
    const int slot = w.form.fileCheck();
    const QString name = slot == 1 ? "temp1.wmv" : "temp2.wmv";
    const QString here = m_folder->path();
    QString playedFrom = m_cache->clipFolder() + "/" + name;
    if (fault == Fault::DirectoryAtTheName) {
        QVERIFY(QDir().mkdir(name));
        playedFrom = here + "/" + otherName(name);
    } else if (fault == Fault::WorkingFolderDeleted) {
        QVERIFY(QDir(here).removeRecursively());
    }
    QSignalSpy written(&w.form, &TForm1::clipWritten);

    {
        std::optional<testsupport::ActAsOrdinaryUser> user;
        if (fault == Fault::ReadOnlyFolder) {
            QVERIFY(QFile::setPermissions(".", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
            user.emplace();
        }
        w.press(kPressed);
    }

    QVERIFY2(w.errors.shown().isEmpty(), qPrintable(w.errors.shown().value(0).text));
    QCOMPARE(written.size(), 1);
    QCOMPARE(QFileInfo(written.front().front().toString()).absoluteFilePath(), playedFrom);
    QCOMPARE(readWholeFile(playedFrom), clips.bytes(kPressed));
    QCOMPARE(w.player->displayRect(), QRect(0, 0, 160, 60)); // the pressed entry's clip plays
    QVERIFY(!w.play->isEnabled());
    QVERIFY(w.notified.wait(5000));
    QVERIFY(w.play->isEnabled());
    // The slots go on alternating as after any play.
    QCOMPARE(w.form.fileCheck(), 3 - slot);
    if (fault == Fault::DirectoryAtTheName)
        QVERIFY(QFileInfo(name).isDir());
    QFile::setPermissions(here, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestFaults::workingFolderDeleted_pressReportsAndWindowStaysUsable() {
    FixtureClips clips;
    WatchedPlayWindow w(clips.directory());
    w.press(0);
    QVERIFY(w.notified.wait(5000));
    // No cache folder to fall back to either: a file stands where it would be made.
    QFile blocker(m_cache->path() + "/" + QFileInfo(m_cache->clipFolder()).fileName());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QVERIFY(QDir(m_folder->path()).removeRecursively());
    w.press(1);

    // The deleted folder is named as it was, so the box says which folder is gone.
    QCOMPARE(w.errors.shown().size(), 1);
    QCOMPARE(w.errors.shown().front().text.split(u'\n'),
             (QStringList{u"書き順の動画を書き出せる場所が見つかりませんでした。"_qs,
                          testsupport::cannotCreateText(m_folder->path() + "/temp1.wmv", ENOENT),
                          testsupport::cannotCreateText(m_folder->path() + "/temp2.wmv", ENOENT),
                          testsupport::cannotCreateText(m_cache->clipFolder() + "/temp1.wmv", ENOTDIR),
                          testsupport::cannotCreateText(m_cache->clipFolder() + "/temp2.wmv", ENOTDIR)}));
    QVERIFY(w.play->isEnabled());
    QCOMPARE(w.form.fileCheck(), 1);
    QVERIFY(w.player->isOpen()); // the clip played before is still shown
    QTest::keyClick(w.list, Qt::Key_Down);
    QCOMPARE(w.list->currentRow(), 2);
    QTest::mouseClick(w.form.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QVERIFY(!w.form.isVisible());
    QCOMPARE(w.errors.shown().size(), 1);
}

void TestFaults::secondCopyInSameFolder_pressWhileTheOtherPlays_bothPlayTheirOwnClip() {
    // Two windows in one folder behave as two copies of the program: the second press takes the name
    // the first is playing from, and the first plays on from the file it has.
    testsupport::FixtureClip wide;
    wide.width = 320;
    const testsupport::FixtureClip longClip = FixtureClips::longClip();
    FixtureClips clips({{0, longClip}, {1, wide}});
    PlayWindow first(clips.directory());
    PlayWindow second(clips.directory());
    QSignalSpy firstNotified(first.player, &playback::MediaPlayer::notify);
    QSignalSpy secondNotified(second.player, &playback::MediaPlayer::notify);
    ErrorBoxWatcher errors;

    first.press(0);  // plays temp2.wmv
    second.press(1); // writes temp2.wmv too

    QVERIFY(errors.shown().isEmpty());
    QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(1));
    QCOMPARE(second.player->displayRect(), QRect(0, 0, 160, 60));
    QVERIFY(secondNotified.wait(5000));
    QTRY_COMPARE_WITH_TIMEOUT(firstNotified.count(), 1, 10000);
    QCOMPARE(firstNotified.front().front().value<playback::Notification>(),
             playback::Notification::Successful);
    QCOMPARE(secondNotified.front().front().value<playback::Notification>(),
             playback::Notification::Successful);
    // The first window ran its own clip to its last frame.
    QCOMPARE(longClip.frameShownIn(first.panel->grab().toImage(), QRect(0, 0, 80, 60)),
             longClip.frameCount - 1);
    QCOMPARE(errors.shown().size(), 0);
}

void TestFaults::videoLibrariesMissing_errorBoxNamesTheLibrary() {
    // A copy of the window in a process that sees an empty file in place of libavcodec: run in a mount
    // namespace of its own, which needs root (as in CI).
    Dl_info library{};
    if (::dladdr(reinterpret_cast<void*>(&avcodec_version), &library) == 0 || !library.dli_fname)
        QFAIL("cannot tell where libavcodec is");
    const QString codecFile = QFileInfo(QString::fromLocal8Bit(library.dli_fname)).canonicalFilePath();
    const QString soname = "libavcodec.so." + QString::number(LIBAVCODEC_VERSION_MAJOR);
    QTemporaryDir clipsDir;
    testsupport::writeFixtureClip(clipsDir.filePath("clip.wmv"));
    QProcess window;
    window.setWorkingDirectory(m_folder->path());
    window.start("unshare", {"--mount", "sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$1\" \"$2\"",
                             codecFile, KT_WINDOW_PROCESS, clipsDir.filePath("clip.wmv")});
    if (!window.waitForReadyRead(10000)) {
        window.waitForFinished(1000);
        QSKIP("cannot hide a library from a process here (needs root and mount namespaces)");
    }
    QCOMPARE(window.readLine().trimmed(), QByteArray("ready"));

    window.write("press 0\nquit\n");
    QVERIFY(window.waitForFinished(10000));

    const QStringList lines =
        QString::fromUtf8(window.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QString expected =
        u"pressed error ビデオを再生するためのライブラリ \""_qs + soname + u"\" を読み込めません。"_qs;
    QVERIFY2(lines[0].startsWith(expected), qPrintable(lines[0]));
    QVERIFY2(lines[0].contains(soname + ": "), qPrintable(lines[0])); // the system's reason follows
    QCOMPARE(lines[1], QString("total 1 0 1"));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
