// A bad disk, a busy folder or missing video libraries never take the program down: each failed press is
// reported, and the program plays again once the cause has gone.
#include <csignal>
#include <cstring>

#include <dlfcn.h>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QProcess>
#include <QtTest>

#include "app/Application.h"
#include "support/ErrorBoxWatcher.h"
#include "support/PlayWindow.h"

using testsupport::FixtureClips;
using testsupport::PlayWindow;
using testsupport::readWholeFile;

namespace {

QString cannotCreate(const QString& path, int error) {
    return u"ファイル \""_qs + path + u"\" を作成できません。"_qs + QString::fromUtf8(std::strerror(error)) +
           ".";
}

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

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void workingFolderDeleted_pressReportsAndWindowStaysUsable();
    void workingFolderMadeReadOnly_pressReportsThenPlaysAgain();
    void temporaryFileReplacedByDirectory_pressReportsThenPlaysAgain();
    void diskFullDuringExport_pressReportsThenPlaysAgain();
    void secondCopyInSameFolder_pressWhileTheOtherPlays_bothPlayTheirOwnClip();
    void videoLibrariesMissing_errorBoxNamesTheLibrary();

private:
    std::optional<testsupport::TemporaryWorkingFolder> m_folder;
};

void TestFaults::initTestCase() {
    app::setUpApplication(*qApp);
}

void TestFaults::init() {
    m_folder.emplace();
}

void TestFaults::cleanup() {
    m_folder.reset();
}

void TestFaults::workingFolderDeleted_pressReportsAndWindowStaysUsable() {
    FixtureClips clips;
    PlayWindow w(clips.directory());
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
    ErrorBoxWatcher errors;
    w.press(0);
    QVERIFY(notified.wait(5000));

    QVERIFY(QDir(m_folder->path()).removeRecursively());
    w.press(1);

    // A deleted folder has no name left to show: the file is named as given.
    QCOMPARE(errors.shown().size(), 1);
    QCOMPARE(errors.shown().front().text, cannotCreate("temp1.wmv", ENOENT));
    QVERIFY(w.play->isEnabled());
    QCOMPARE(w.form.fileCheck(), 1);
    QVERIFY(w.player->isOpen()); // the clip played before is still shown
    QTest::keyClick(w.list, Qt::Key_Down);
    QCOMPARE(w.list->currentRow(), 2);
    QTest::mouseClick(w.form.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QVERIFY(!w.form.isVisible());
    QCOMPARE(errors.shown().size(), 1);
}

void TestFaults::workingFolderMadeReadOnly_pressReportsThenPlaysAgain() {
    FixtureClips clips;
    PlayWindow w(clips.directory());
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
    ErrorBoxWatcher errors;
    w.press(0);
    QVERIFY(notified.wait(5000));

    QVERIFY(
        QFile::setPermissions(".", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    {
        testsupport::ActAsOrdinaryUser user;
        w.press(1);
    }

    QCOMPARE(errors.shown().size(), 1);
    QCOMPARE(errors.shown().front().text, cannotCreate(m_folder->path() + "/temp1.wmv", EACCES));
    QVERIFY(w.play->isEnabled());
    QCOMPARE(w.form.fileCheck(), 1);

    QVERIFY(QFile::setPermissions(".", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    w.press(1);
    QCOMPARE(readWholeFile("temp1.wmv"), clips.bytes(1));
    QVERIFY(notified.wait(5000));
    QCOMPARE(notified.count(), 2);
}

void TestFaults::temporaryFileReplacedByDirectory_pressReportsThenPlaysAgain() {
    FixtureClips clips;
    PlayWindow w(clips.directory());
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
    ErrorBoxWatcher errors;
    w.press(0);
    QVERIFY(notified.wait(5000));
    QVERIFY(QDir().mkdir("temp1.wmv"));

    w.press(1);

    QCOMPARE(errors.shown().size(), 1);
    QCOMPARE(errors.shown().front().text, cannotCreate(m_folder->path() + "/temp1.wmv", EISDIR));
    QVERIFY(w.play->isEnabled());

    QVERIFY(QDir().rmdir("temp1.wmv"));
    w.press(1);
    QVERIFY(notified.wait(5000));
    QCOMPARE(readWholeFile("temp1.wmv"), clips.bytes(1));
}

void TestFaults::diskFullDuringExport_pressReportsThenPlaysAgain() {
    FixtureClips clips;
    PlayWindow w(clips.directory());
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
    ErrorBoxWatcher errors;
    QVERIFY(clips.bytes(0).size() > 1000);

    {
        FileSizeLimit fullAfter(1000);
        w.press(0);
    }

    QCOMPARE(errors.shown().size(), 1);
    QCOMPARE(errors.shown().front().text, u"ストリームへの書き込みエラー."_qs);
    // The partial file is removed again: nothing at the name, nothing else in the folder.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(w.play->isEnabled());
    QVERIFY(!w.player->isOpen());
    QCOMPARE(w.form.fileCheck(), 2);

    w.press(0);
    QVERIFY(notified.wait(5000));
    QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(0));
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
