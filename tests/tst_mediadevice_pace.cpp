// The media device's pace: pause and resume, seek, speed and stepping by stroke, each driven through a
// clock of the test's own, so that the schedule is exact and no test waits for the wall clock.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <QWidget>

#include "playback/MediaDevice.h"
#include "playback/PlaybackClock.h"
#include "tests/support/FixtureClip.h"
#include "tests/support/Notifications.h"

using playback::MediaDevice;
using playback::Notification;
using testsupport::FixtureClip;

namespace {

constexpr std::int64_t kMs = 1'000'000;

// A clock that moves only when the test says so; its alarm rings when the test rings it.
class ManualClock final : public playback::PlaybackClock {
public:
    std::int64_t now() const override { return m_now; }
    void wakeAt(std::int64_t time) override { m_alarm = time; }
    void cancel() override { m_alarm.reset(); }
    bool isArmed() const override { return m_alarm.has_value(); }

    // Moves to the alarm's time (never back) and rings it; returns that time.
    std::int64_t ring() {
        const std::int64_t time = *m_alarm;
        m_now = std::max(m_now, time);
        m_alarm.reset();
        emit alarm();
        return time;
    }
    void advance(std::int64_t nanoseconds) { m_now += nanoseconds; }

private:
    std::int64_t m_now = 1000 * kMs;
    std::optional<std::int64_t> m_alarm;
};

using testsupport::notifications;

// A device on a manual clock, drawing into a window of its own, with the clip open and the display set.
struct Rig {
    explicit Rig(const QString& path) {
        auto owned = std::make_unique<ManualClock>();
        clock = owned.get();
        device = std::make_unique<MediaDevice>(nullptr, std::move(owned));
        window.resize(160, 120);
        window.show();
        device->open(path);
        device->setDisplayWindow(&window);
    }
    int frameShown(const FixtureClip& clip) {
        return clip.frameShownIn(window.grab().toImage(), device->where());
    }
    // Rings until nothing is armed; a play that never stops ringing is a fault.
    bool run() {
        for (int i = 0; i < 1000; ++i) {
            if (!clock->isArmed())
                return true;
            clock->ring();
        }
        return false;
    }
    // Plays the clip through once (which keeps the stroke pictures), then again up to 240 ms (frame 6).
    bool playAgainTo240Ms() {
        device->play();
        if (!run())
            return false;
        device->seekToStart();
        device->play();
        for (int i = 0; i < 7; ++i) // the first frame at once, then one ring a frame
            clock->ring();
        return true;
    }

    QWidget window;
    ManualClock* clock = nullptr;
    std::unique_ptr<MediaDevice> device;
};

} // namespace

class TestMediaDevicePace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void open_readsStrokeStartsFromMarkers();
    void actions_data();
    void actions();
    void speed_stretchesTheSchedule_data();
    void speed_stretchesTheSchedule();
    void speed_changedWhilePlaying_keepsClipTime();
    void speed_outOfRange_isRefusedAndKept();
    void speed_staysForTheNextClip();
    void pause_onTheSystemClock_armsNoTimerAndResumes();
    void previousStroke_afterAPlay_showsKeptPictureAndPlaysOnFromIt();
    void previousStroke_inANewWindowNotYetPainted_showsTheKeptPicture();
    void put_whilePlaying_showsEveryFrameAtTheNewSize_data();
    void put_whilePlaying_showsEveryFrameAtTheNewSize();

private:
    QTemporaryDir m_dir;
    FixtureClip m_clip; // 8 frames at 25 fps: 0, 40, ..., 280 ms, ends at 320 ms
    QString m_marked;   // with strokes starting at 80 and 200 ms
    QString m_plain;    // without markers
};

void TestMediaDevicePace::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_plain = m_dir.filePath("plain.wmv");
    testsupport::writeFixtureClip(m_plain, m_clip);
    FixtureClip marked = m_clip;
    marked.markersMs = {80, 200};
    m_marked = m_dir.filePath("marked.wmv");
    testsupport::writeFixtureClip(m_marked, marked);
}

void TestMediaDevicePace::open_readsStrokeStartsFromMarkers() {
    FixtureClip clip = m_clip;
    clip.markersMs = {0, 120, 40}; // in any order in the file
    const QString path = m_dir.filePath("three.wmv");
    testsupport::writeFixtureClip(path, clip);
    MediaDevice device;

    device.open(path);
    const std::vector<double> starts = device.strokeStarts();
    device.open(m_plain);

    QCOMPARE(starts.size(), size_t(3));
    QCOMPARE(std::round(starts[0] * 1000), 0.0);
    QCOMPARE(std::round(starts[1] * 1000), 40.0);
    QCOMPARE(std::round(starts[2] * 1000), 120.0);
    QVERIFY(device.strokeStarts().empty());
}

// Each row is a sequence of actions on a device with a manual clock:
//   play, pause, resume, stop, close, next, prev, seek:<ms>;
//   ring: ring the pending alarm (the clock jumps to it); run: ring until nothing is armed;
//   idle: checks that nothing is armed while paused, then lets five seconds pass;
//   settle: lets the event loop run (the decoder catches up after a step back meanwhile).
// After every action the frame on screen is noted; "frames" is that list without repeats in a row, so a
// frame shown twice in a row is counted once and a frame shown again later appears again.
void TestMediaDevicePace::actions_data() {
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QList<int>>("frames");
    QTest::addColumn<QList<Notification>>("notified");
    QTest::addColumn<int>("positionMs"); // where it is at the end; -1: not checked

    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    const QList<Notification> successful{Notification::Successful};
    const QList<Notification> none;
    QTest::newRow("pause, resume: every frame once")
        << true << "play ring ring ring pause idle resume run" << all << successful << 320;
    QTest::newRow("pause and resume twice")
        << true << "play ring ring pause pause idle resume resume run" << all << successful << 320;
    const QList<Notification> abortedThenSuccessful{Notification::Aborted, Notification::Successful};
    QTest::newRow("play while paused aborts it and goes on from there")
        << true << "play ring pause play run" << all << abortedThenSuccessful << 320;
    QTest::newRow("play while playing aborts it and goes on from there")
        << true << "play ring ring play run" << all << abortedThenSuccessful << 320;
    QTest::newRow("seek forward while paused") << true << "play ring ring pause seek:210 idle resume run"
                                               << QList<int>{0, 1, 5, 6, 7} << successful << 320;
    QTest::newRow("seek back while paused")
        << true << "play ring ring ring ring ring pause seek:50 resume run"
        << QList<int>{0, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7} << successful << 320;
    QTest::newRow("seek while playing goes on from there")
        << true << "play ring ring seek:160 run" << QList<int>{0, 1, 4, 5, 6, 7} << successful << 320;
    QTest::newRow("next stroke pauses at its start")
        << true << "play next run idle" << QList<int>{0, 1, 2} << none << 80;
    QTest::newRow("next to each stroke, then to the end")
        << true << "play next run next run next run" << all << successful << 320;
    QTest::newRow("next pressed twice on the way goes one further")
        << true << "play next next run" << QList<int>{0, 1, 2, 3, 4, 5} << none << 200;
    QTest::newRow("previous mid-stroke shows its start")
        << true << "play ring ring ring ring ring pause prev idle" << QList<int>{0, 1, 2, 3, 4, 2} << none
        << 80;
    QTest::newRow("previous at a start shows the one before, then plays on")
        << true << "play ring ring ring ring ring ring ring pause prev prev resume run"
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 5, 2, 3, 4, 5, 6, 7} << successful << 320;
    QTest::newRow("previous twice, a moment, then plays on")
        << true << "play ring ring ring ring ring ring ring pause prev prev settle idle resume run"
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 5, 2, 3, 4, 5, 6, 7} << successful << 320;
    QTest::newRow("previous, a moment, then next stroke")
        << true << "play ring ring ring ring ring ring ring pause prev prev settle next run"
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 5, 2, 3, 4, 5} << none << 200;
    QTest::newRow("previous before the first stroke shows the clip's start")
        << true << "play ring ring pause prev idle" << QList<int>{0, 1, 0} << none << 0;
    QTest::newRow("previous while playing pauses")
        << true << "play ring ring ring ring prev idle" << QList<int>{0, 1, 2, 3, 2} << none << 80;
    QTest::newRow("next after previous plays on to the next start")
        << true << "play next run next run prev next run" << QList<int>{0, 1, 2, 3, 4, 5, 2, 3, 4, 5} << none
        << 200;
    QTest::newRow("stop while paused") << true << "play ring ring pause stop" << QList<int>{0, 1}
                                       << QList<Notification>{Notification::Aborted} << 40;
    QTest::newRow("close while paused") << true << "play ring ring pause close" << QList<int>{0, 1, -1}
                                        << QList<Notification>{Notification::Aborted} << -1;
    QTest::newRow("no markers: plays to the end") << false << "play run" << all << successful << 320;
    QTest::newRow("no markers: stepping does nothing")
        << false << "play ring ring next prev ring run" << all << successful << 320;
    QTest::newRow("no markers: pause and resume")
        << false << "play ring ring pause idle resume run" << all << successful << 320;
}

void TestMediaDevicePace::actions() {
    QFETCH(bool, marked);
    QFETCH(QString, actions);
    QFETCH(QList<int>, frames);
    QFETCH(QList<Notification>, notified);
    QFETCH(int, positionMs);
    Rig rig(marked ? m_marked : m_plain);
    MediaDevice& device = *rig.device;
    QSignalSpy spy(&device, &MediaDevice::notified);
    QList<int> shown{rig.frameShown(m_clip)};
    const auto note = [&] {
        const int frame = device.isOpen() ? rig.frameShown(m_clip) : -1;
        if (frame != shown.last())
            shown << frame;
    };

    for (const QString& action : actions.split(' ')) {
        if (action == "play")
            device.play();
        else if (action == "pause")
            device.pause();
        else if (action == "resume")
            device.resume();
        else if (action == "stop")
            device.stop();
        else if (action == "close")
            device.close();
        else if (action == "next")
            device.nextStroke();
        else if (action == "prev")
            device.previousStroke();
        else if (action.startsWith("seek:"))
            device.seek(action.mid(5).toInt() / 1000.0);
        else if (action == "ring")
            rig.clock->ring();
        else if (action == "run") {
            for (int rings = 0; rig.clock->isArmed(); ++rings) {
                QVERIFY2(rings < 1000, "the play never stopped asking to be woken");
                rig.clock->ring();
                note();
            }
        } else if (action == "settle") {
            for (int turn = 0; turn < 50; ++turn)
                QCoreApplication::processEvents();
        } else if (action == "idle") {
            QVERIFY(device.isPaused());
            QVERIFY2(!rig.clock->isArmed(), "woken while paused");
            rig.clock->advance(5000 * kMs);
        } else
            QFAIL(qPrintable("unknown action " + action));
        note();
    }
    QCoreApplication::processEvents(); // the notifications are queued

    QCOMPARE(shown, frames);
    QCOMPARE(notifications(spy), notified);
    if (positionMs >= 0)
        QCOMPARE(std::lround(device.position() * 1000), long(positionMs));
}

void TestMediaDevicePace::speed_stretchesTheSchedule_data() {
    QTest::addColumn<double>("speed");
    QTest::newRow("half") << 0.5;
    QTest::newRow("three quarters") << 0.75;
    QTest::newRow("normal") << 1.0;
}

void TestMediaDevicePace::speed_stretchesTheSchedule() {
    QFETCH(double, speed);
    Rig rig(m_plain);
    rig.device->setSpeed(speed);
    QSignalSpy spy(rig.device.get(), &MediaDevice::notified);
    const std::int64_t start = rig.clock->now();
    QList<double> dueMs;
    QList<int> shown;

    rig.device->play();
    while (rig.clock->isArmed()) {
        dueMs << double(rig.clock->ring() - start) / kMs;
        shown << rig.frameShown(m_clip);
        QVERIFY(dueMs.size() < 100);
    }
    QCoreApplication::processEvents();

    // Woken at once for frame 0, then at each frame's timestamp divided by the speed, then at the end.
    QList<double> expected;
    for (int frame = 0; frame < m_clip.frameCount; ++frame)
        expected << m_clip.frameTimeMs(frame) / speed;
    expected << m_clip.durationMs() / speed;
    QCOMPARE(dueMs.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(dueMs[i] - expected[i]) < 0.001,
                 qPrintable(QString("wake %1 at %2 ms, due at %3 ms").arg(i).arg(dueMs[i]).arg(expected[i])));
    QCOMPARE(shown.mid(0, m_clip.frameCount), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7})); // none dropped
    QCOMPARE(notifications(spy), QList{Notification::Successful});
}

void TestMediaDevicePace::speed_changedWhilePlaying_keepsClipTime() {
    Rig rig(m_plain);
    rig.device->play();
    rig.clock->ring();            // frame 0 at once
    rig.clock->ring();            // frame 1 at 40 ms
    rig.clock->advance(10 * kMs); // 50 ms into the clip

    rig.device->setSpeed(0.5);
    rig.clock->ring(); // re-scheduled at once: nothing new is due yet
    const std::int64_t changed = rig.clock->now();
    const std::int64_t nextDue = rig.clock->ring();

    QCOMPARE(rig.frameShown(m_clip), 2);
    // Frame 2 (80 ms) was 30 ms of clip away: 60 ms at half speed.
    QCOMPARE(nextDue - changed, 60 * kMs);
    QCOMPARE(std::lround(rig.device->position() * 1000), 80L);
}

void TestMediaDevicePace::speed_outOfRange_isRefusedAndKept() {
    MediaDevice device;
    device.setSpeed(0.75);

    for (const double wrong : {0.0, -1.0, 0.2, 1.5, std::nan("")})
        QVERIFY_THROWS_EXCEPTION(playback::MediaError, device.setSpeed(wrong));

    QCOMPARE(device.speed(), 0.75);
}

void TestMediaDevicePace::speed_staysForTheNextClip() {
    Rig rig(m_plain);
    rig.device->setSpeed(0.5);

    rig.device->open(m_marked);
    rig.device->play();
    const std::int64_t start = rig.clock->ring();
    const std::int64_t second = rig.clock->ring();

    QCOMPARE(rig.device->speed(), 0.5);
    QCOMPARE(second - start, 80 * kMs);
}

void TestMediaDevicePace::pause_onTheSystemClock_armsNoTimerAndResumes() {
    FixtureClip clip = m_clip;
    clip.frameCount = 25; // one second
    const QString path = m_dir.filePath("second.wmv");
    testsupport::writeFixtureClip(path, clip);
    MediaDevice device;
    device.open(path);
    QWidget window;
    device.setDisplayWindow(&window);
    auto* timer = device.findChild<QTimer*>("playTimer");
    QVERIFY(timer);
    QSignalSpy notified(&device, &MediaDevice::notified);
    QSignalSpy wakeups(timer, &QTimer::timeout);
    device.play();
    QTRY_VERIFY(clip.frameShownIn(window.grab().toImage(), device.where()) >= 2);

    device.pause();
    const int frame = clip.frameShownIn(window.grab().toImage(), device.where());
    const int wakeupsAtPause = int(wakeups.count());

    QVERIFY(!timer->isActive());
    QVERIFY(!notified.wait(300)); // no notification, and no wakeup meanwhile
    QCOMPARE(wakeups.count(), wakeupsAtPause);
    QCOMPARE(clip.frameShownIn(window.grab().toImage(), device.where()), frame);
    device.resume();
    QVERIFY(notified.wait());
    QCOMPARE(notifications(notified), QList{Notification::Successful});
    QCOMPARE(clip.frameShownIn(window.grab().toImage(), device.where()), clip.frameCount - 1);
}

void TestMediaDevicePace::previousStroke_afterAPlay_showsKeptPictureAndPlaysOnFromIt() {
    // A second play of the clip: the stroke pictures kept from the first pass serve the step back.
    Rig rig(m_marked);
    MediaDevice& device = *rig.device;
    QVERIFY(rig.playAgainTo240Ms());

    device.previousStroke();
    const int atStart = rig.frameShown(m_clip);
    device.previousStroke();
    const int atFirstStart = rig.frameShown(m_clip);
    device.nextStroke();
    QVERIFY(rig.run());

    QCOMPARE(atStart, 5);      // 200 ms
    QCOMPARE(atFirstStart, 2); // 80 ms
    QCOMPARE(rig.frameShown(m_clip), 5);
    QVERIFY(device.isPaused());
    QCOMPARE(std::lround(device.position() * 1000), 200L);
}

void TestMediaDevicePace::previousStroke_inANewWindowNotYetPainted_showsTheKeptPicture() {
    // A new window's first picture is left for its paint; a step back before that paint must still win.
    Rig rig(m_marked);
    MediaDevice& device = *rig.device;
    QVERIFY(rig.playAgainTo240Ms());
    QWidget other;
    other.resize(rig.window.size());
    other.show();

    device.setDisplayWindow(&other);
    device.previousStroke();

    QCOMPARE(m_clip.frameShownIn(other.grab().toImage(), device.where()), 5); // 200 ms, not frame 6
}

void TestMediaDevicePace::put_whilePlaying_showsEveryFrameAtTheNewSize_data() {
    QTest::addColumn<QRect>("from");
    QTest::addColumn<QRect>("to");
    // Frames decoded ahead keep only their picture: those queued at the old size are scaled to the new one.
    QTest::newRow("bigger") << QRect(0, 0, 80, 60) << QRect(0, 0, 160, 120);
    QTest::newRow("smaller, elsewhere") << QRect(0, 0, 160, 120) << QRect(30, 20, 80, 60);
}

void TestMediaDevicePace::put_whilePlaying_showsEveryFrameAtTheNewSize() {
    QFETCH(QRect, from);
    QFETCH(QRect, to);
    Rig rig(m_plain);
    MediaDevice& device = *rig.device;
    device.put(from);
    device.play();
    for (int i = 0; i < 3; ++i) // the first frame at once, then one ring a frame
        rig.clock->ring();
    QCOMPARE(rig.frameShown(m_clip), 2);

    device.put(to);
    QList<int> shown{rig.frameShown(m_clip)};
    for (int frame = 3; frame < m_clip.frameCount; ++frame) {
        rig.clock->ring();
        shown.append(rig.frameShown(m_clip));
    }

    QCOMPARE(shown, QList<int>({2, 3, 4, 5, 6, 7}));
    QVERIFY(rig.run());
    QCOMPARE(rig.frameShown(m_clip), m_clip.frameCount - 1);
}

QTEST_MAIN(TestMediaDevicePace)
#include "tst_mediadevice_pace.moc"
