// The hidden media-player control: its settings, the window's play sequence, errors raised or recorded,
// automatic rewind, the display remembered across opens, and the window's stop-and-close on exit.
#include <optional>

#include <QFrame>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "playback/FFmpegHandles.h"
#include "playback/MediaPlayer.h"
#include "tests/support/FixtureClip.h"
#include "tests/support/Notifications.h"
#include "tests/support/OpenFiles.h"

using playback::ErrorCode;
using playback::MediaError;
using playback::MediaPlayer;
using playback::Notification;
using testsupport::FixtureClip;

namespace {

using testsupport::notifications;

using testsupport::processHoldsOpen;

} // namespace

// Qt Test runs initTestCase once, so all tests share the two clip files, while init and cleanup
// run around every test function and data row, giving each a new window, panel and player. No test
// can therefore rely on state left in a player by an earlier one.
class TestMediaPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void settings_areThoseOfTheForm();
    void staysHidden_whenItsWindowIsShown();
    void windowSequence_drawsIntoPanelAndNotifiesOnce();
    void open_failure_raisesAndRecordsError_data();
    void open_failure_raisesAndRecordsError();
    void operations_withoutClip_recordNotOpenAndRaiseNothing_data();
    void operations_withoutClip_recordNotOpenAndRaiseNothing();
    void open_whilePlaying_abortsThePlay();
    void play_atEnd_data();
    void play_atEnd();
    void display_isRememberedForLaterOpens();
    void stopThenClose_whilePlaying_notifiesAbortedAndReleasesFile();
    void autoOpen_opensAtFirstEventLoopTurn();

private:
    QTemporaryDir m_dir;
    FixtureClip m_clip; // 320 x 240, 6 frames: half of it is 160 x 120
    QString m_clipPath;
    QString m_otherClipPath;
    // Owns the panel and the player through Qt parenting. The two raw pointers below are valid
    // just between init and cleanup.
    std::unique_ptr<QFrame> m_window; // stands for the form: a panel and the hidden control
    QFrame* m_panel = nullptr;
    MediaPlayer* m_player = nullptr;
};

void TestMediaPlayer::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_clip.width = 320;
    m_clip.height = 240;
    m_clip.frameCount = 6;
    m_clipPath = m_dir.filePath("temp2.wmv");
    testsupport::writeFixtureClip(m_clipPath, m_clip);
    m_otherClipPath = m_dir.filePath("temp1.wmv");
    testsupport::writeFixtureClip(m_otherClipPath, m_clip);
}

void TestMediaPlayer::init() {
    m_window = std::make_unique<QFrame>();
    m_window->resize(300, 200);
    m_panel = new QFrame(m_window.get());
    m_panel->setGeometry(10, 10, 156, 110); // a little smaller than half the clip: the picture is clipped
    // Created before the window is shown, because showing a parent also shows its children unless
    // they were explicitly hidden. That is what staysHidden_whenItsWindowIsShown relies on.
    m_player = new MediaPlayer(m_window.get());
    m_window->show();
}

void TestMediaPlayer::cleanup() {
    // Deletes the panel and the player with the window. m_panel and m_player dangle until the next
    // init assigns them again.
    m_window.reset();
}

void TestMediaPlayer::settings_areThoseOfTheForm() {
    const MediaPlayer& player = *m_player;

    QVERIFY(!player.autoOpen());
    QVERIFY(player.autoRewind());
    QVERIFY(player.fileName().isEmpty());
    QVERIFY(!player.isOpen());
    QCOMPARE(player.error(), ErrorCode::None);
    // The form sets them by property name.
    QVERIFY(m_player->setProperty("autoRewind", false));
    QVERIFY(!m_player->autoRewind());
    // setProperty returns true just for a declared property that takes the value. A misspelt name
    // would create a dynamic property and return false, so the return value is checked as well as
    // the getter.
    QVERIFY(m_player->setProperty("fileName", "x.wmv"));
    QCOMPARE(m_player->fileName(), "x.wmv");
}

void TestMediaPlayer::staysHidden_whenItsWindowIsShown() {
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_player->isVisible());
}

void TestMediaPlayer::windowSequence_drawsIntoPanelAndNotifiesOnce() {
    QSignalSpy spy(m_player, &MediaPlayer::notify);
    QThread* notifiedOn = nullptr;
    connect(m_player, &MediaPlayer::notify, this, [&] { notifiedOn = QThread::currentThread(); });

    m_player->setFileName(m_clipPath);
    m_player->open();
    // Read before a display is set, so this is the clip's own size, 320 x 240. Halving it below
    // gives 160 x 120.
    const QRect own = m_player->displayRect();
    m_player->setDisplay(m_panel);
    m_player->setDisplayRect(QRect(0, 0, own.width() / 2, own.height() / 2));
    m_player->play();

    QCOMPARE(own, QRect(0, 0, 320, 240));
    QCOMPARE(m_player->displayRect(), QRect(0, 0, 160, 120));
    QCOMPARE(m_player->error(), ErrorCode::None);
    // No event loop has run since play, so a count of 0 also shows that nothing was emitted from
    // inside the call.
    QCOMPARE(spy.count(), 0); // play returns at once
    QVERIFY(spy.wait());
    // This wait has to time out: a second notification within twice the clip's length would make
    // it return true and fail the test.
    QVERIFY(!spy.wait(2 * m_clip.durationMs()));
    QCOMPARE(notifications(spy), QList{Notification::Successful});
    QCOMPARE(notifiedOn, QCoreApplication::instance()->thread());
    // The last frame stays in the panel, anchored at its top-left, scaled to half.
    QCOMPARE(m_clip.frameShownIn(m_panel->grab().toImage(), QRect(0, 0, 160, 120)), m_clip.frameCount - 1);
}

void TestMediaPlayer::open_failure_raisesAndRecordsError_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<ErrorCode>("code");
    QTest::newRow("no file name") << QString() << ErrorCode::NoDevice;
    QTest::newRow("missing file") << m_dir.filePath("missing.wmv") << ErrorCode::FileNotFound;
    // No file of this name is written either, yet the expected code is NoDevice and not
    // FileNotFound: the extension decides before the file's absence does.
    QTest::newRow("other extension") << m_dir.filePath("temp2.avi") << ErrorCode::NoDevice;
}

void TestMediaPlayer::open_failure_raisesAndRecordsError() {
    QFETCH(QString, fileName);
    QFETCH(ErrorCode, code);
    // A good clip is opened first, so that the failing open has something to close and a file to
    // release.
    m_player->setFileName(m_clipPath);
    m_player->open();
    m_player->setFileName(fileName);

    // Stays empty if open does not throw, so the comparison below fails for a missing exception as
    // well as for a wrong code.
    std::optional<ErrorCode> raised;
    try {
        m_player->open();
    } catch (const MediaError& error) {
        raised = error.code();
    }

    QCOMPARE(raised, std::optional(code));
    QCOMPARE(m_player->error(), code);
    QVERIFY(!m_player->isOpen()); // the clip open before is closed
    QVERIFY(!processHoldsOpen(m_clipPath));
}

void TestMediaPlayer::operations_withoutClip_recordNotOpenAndRaiseNothing_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("displayRect") << "displayRect";
    QTest::newRow("setDisplayRect") << "setDisplayRect";
    QTest::newRow("play") << "play";
    QTest::newRow("stop") << "stop";
}

void TestMediaPlayer::operations_withoutClip_recordNotOpenAndRaiseNothing() {
    QFETCH(QString, operation);
    QSignalSpy spy(m_player, &MediaPlayer::notify);
    // Differs from QRect() on purpose: if displayRect left it alone or returned something else,
    // the comparison with an empty rectangle would fail.
    QRect rect(1, 2, 3, 4);

    try {
        if (operation == "displayRect")
            rect = m_player->displayRect();
        else if (operation == "setDisplayRect")
            m_player->setDisplayRect(QRect(0, 0, 10, 10));
        else if (operation == "play")
            m_player->play();
        else
            m_player->stop();
    } catch (...) {
        QFAIL("raised");
    }

    QCOMPARE(m_player->error(), ErrorCode::NotOpen);
    if (operation == "displayRect")
        QCOMPARE(rect, QRect());
    // Delivers whatever the operation may have queued. Without this turn, a posted notification
    // would go unnoticed and the count would be 0 regardless.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
}

void TestMediaPlayer::open_whilePlaying_abortsThePlay() {
    QSignalSpy spy(m_player, &MediaPlayer::notify);
    m_player->setFileName(m_clipPath);
    m_player->open();
    m_player->play();

    m_player->setFileName(m_otherClipPath);
    m_player->open();

    // wait counts just the signals that arrive while it runs, so the Aborted notification must be
    // delivered after open has returned, not from within it.
    QVERIFY(spy.wait());
    QVERIFY(!spy.wait(2 * m_clip.durationMs()));
    QCOMPARE(notifications(spy), QList{Notification::Aborted});
    QVERIFY(m_player->isOpen());
    QVERIFY(!processHoldsOpen(m_clipPath)); // the first clip is released
    QVERIFY(processHoldsOpen(m_otherClipPath));
}

void TestMediaPlayer::play_atEnd_data() {
    QTest::addColumn<bool>("autoRewind");
    QTest::addColumn<int>("frameAfterPlay");
    // The second column is the frame seen right after the second play: 0 when rewound, otherwise
    // the last one, 6 - 1 = 5.
    QTest::newRow("automatic rewind: plays again from the start") << true << 0;
    QTest::newRow("no rewind: ends at once on the last frame") << false << m_clip.frameCount - 1;
}

void TestMediaPlayer::play_atEnd() {
    QFETCH(bool, autoRewind);
    QFETCH(int, frameAfterPlay);
    QSignalSpy spy(m_player, &MediaPlayer::notify);
    m_player->setAutoRewind(autoRewind);
    m_player->setFileName(m_clipPath);
    m_player->open();
    m_player->setDisplay(m_panel);
    m_player->setDisplayRect(QRect(0, 0, 160, 120));
    m_player->play();
    // The first play has to finish here, otherwise the second would not start from the end of the
    // clip.
    QVERIFY(spy.wait());

    m_player->play();

    // Grabbed before the event loop runs again, so the picture is the one play starts from and no
    // later frame can have replaced it.
    QCOMPARE(m_clip.frameShownIn(m_panel->grab().toImage(), QRect(0, 0, 160, 120)), frameAfterPlay);
    QVERIFY(spy.wait());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(notifications(spy), (QList{Notification::Successful, Notification::Successful}));
    QCOMPARE(m_clip.frameShownIn(m_panel->grab().toImage(), QRect(0, 0, 160, 120)), m_clip.frameCount - 1);
}

void TestMediaPlayer::display_isRememberedForLaterOpens() {
    m_player->setDisplay(m_panel); // before any open: remembered, no error
    QCOMPARE(m_player->error(), ErrorCode::None);
    m_player->setFileName(m_clipPath);

    // The rectangle is applied after each open below, whereas the display is set just once, before
    // the first.
    const QRect half(0, 0, 160, 120);

    m_player->open();
    m_player->setDisplayRect(half);
    // Each state is grabbed as it occurs and compared at the end. Nothing is played, so both opens
    // are expected to show frame 0.
    const QImage first = m_panel->grab().toImage();
    m_player->close();
    const QImage closed = m_panel->grab().toImage();
    m_player->setFileName(m_otherClipPath);
    m_player->open();
    m_player->setDisplayRect(half);
    const QImage second = m_panel->grab().toImage();

    QCOMPARE(m_clip.frameShownIn(first, half), 0);
    QCOMPARE(m_clip.frameShownIn(closed, half), -1); // close removes the video
    QCOMPARE(m_clip.frameShownIn(second, half), 0);
}

void TestMediaPlayer::stopThenClose_whilePlaying_notifiesAbortedAndReleasesFile() {
    QSignalSpy spy(m_player, &MediaPlayer::notify);
    m_player->setFileName(m_clipPath);
    m_player->open();
    m_player->setDisplay(m_panel);
    m_player->play();

    m_player->stop();
    m_player->close();

    QCOMPARE(m_player->error(), ErrorCode::None);
    QVERIFY(!m_player->isOpen());
    QVERIFY(!processHoldsOpen(m_clipPath));
    // The notification must still arrive after close, through the event loop. One emitted directly
    // inside stop or close would already be counted, and this wait would time out.
    QVERIFY(spy.wait());
    QVERIFY(!spy.wait(2 * m_clip.durationMs()));
    QCOMPARE(notifications(spy), QList{Notification::Aborted});
}

void TestMediaPlayer::autoOpen_opensAtFirstEventLoopTurn() {
    // A local player with a parent is fine here: it is destroyed at the end of the test, before
    // cleanup deletes the window, and so leaves the parent's child list first.
    MediaPlayer player(m_window.get());
    player.setAutoOpen(true);
    player.setFileName(m_clipPath);

    // Still closed although both settings are in place, since opening waits for the event loop.
    // QTRY_VERIFY then runs that loop until the clip is open.
    QVERIFY(!player.isOpen());
    QTRY_VERIFY(player.isOpen());
    QCOMPARE(player.error(), ErrorCode::None);
}

// Supplies main with an application object, which the widgets need. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
