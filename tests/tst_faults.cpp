// A bad disk or a busy folder never takes the program down: each failed press is reported, and the
// program plays again once the cause has gone.
#include <csignal>
#include <cstring>

#include <sys/resource.h>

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
    void secondCopyInSameFolder_neitherTruncatesTheOthersClip();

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
    QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(0).left(1000)); // what was written stays
    QVERIFY(w.play->isEnabled());
    QVERIFY(!w.player->isOpen());
    QCOMPARE(w.form.fileCheck(), 2);

    w.press(0);
    QVERIFY(notified.wait(5000));
    QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(0));
}

void TestFaults::secondCopyInSameFolder_neitherTruncatesTheOthersClip() {
    // Two windows in one folder behave as two copies of the program: their files are locked per open.
    FixtureClips clips({{0, FixtureClips::longClip()}});
    PlayWindow first(clips.directory());
    PlayWindow second(clips.directory());
    QSignalSpy firstNotified(first.player, &playback::MediaPlayer::notify);
    QSignalSpy secondNotified(second.player, &playback::MediaPlayer::notify);
    ErrorBoxWatcher errors;

    first.press(0);  // plays temp2.wmv and holds it
    second.press(1); // wants temp2.wmv too

    QCOMPARE(errors.shown().size(), 1);
    QCOMPARE(errors.shown().front().text, cannotCreate(m_folder->path() + "/temp2.wmv", EWOULDBLOCK));
    QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(0));
    QVERIFY(second.play->isEnabled());
    QVERIFY(firstNotified.wait(10000));
    QCOMPARE(firstNotified.front().front().value<playback::Notification>(),
             playback::Notification::Successful);

    first.press(2); // moves on to temp1.wmv and lets temp2.wmv go
    QVERIFY(firstNotified.wait(5000));
    second.press(1);
    QVERIFY(secondNotified.wait(5000));
    QCOMPARE(secondNotified.front().front().value<playback::Notification>(),
             playback::Notification::Successful);
    QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(1));
    QCOMPARE(readWholeFile("temp1.wmv"), clips.bytes(2));
    QCOMPARE(errors.shown().size(), 1);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
