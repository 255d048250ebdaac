// Plays through the real X path: a clip played by the device into a window on a private X server
// (xvfb-run), with the pixels read back from the server rather than from a grab, while the window is
// covered and uncovered by another one, resized, closed on or deleted. Skipped without an X server.
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QWidget>
#include <QWindow>

#include "base/FreeWith.h"
#include "playback/MediaDevice.h"
#include "playback/VideoWidget.h"
#include "tests/support/FixtureClip.h"
#include "tests/support/Notifications.h"

using playback::MediaDevice;
using playback::Notification;
using testsupport::FixtureClip;

namespace {

constexpr QRgb kWindowColour = 0xff3060a0;

bool onX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

xcb_connection_t* qtConnection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The pixels the X server holds for rect of window (device pixels), as RGB32. On Qt's own connection, so
// the read comes after every request Qt has sent.
QImage pixelsOnServer(const QWidget& window, QRect rect) {
    xcb_connection_t* x = qtConnection();
    const auto cookie = xcb_get_image(
        x, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(window.winId()),
        static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
        static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height()), ~0U);
    std::unique_ptr<xcb_get_image_reply_t, base::FreeWith<&::free>> reply{
        xcb_get_image_reply(x, cookie, nullptr)};
    if (!reply)
        return {};
    const QImage view(xcb_get_image_data(reply.get()), rect.width(), rect.height(), QImage::Format_RGB32);
    return view.copy();
}

// Counts the expose events a window's X window gets.
class ExposeCounter : public QObject {
public:
    explicit ExposeCounter(QWindow* window) { window->installEventFilter(this); }
    int exposes() const { return m_exposes; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose)
            ++m_exposes;
        return false;
    }

private:
    int m_exposes = 0;
};

// A window in a solid colour that the device draws into.
struct PlayDisplay {
    QWidget window;
    explicit PlayDisplay(QSize size) {
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor::fromRgb(kWindowColour));
        window.setPalette(palette);
        window.setWindowFlag(Qt::X11BypassWindowManagerHint); // where it is asked to be, with no frame
        window.setGeometry(QRect(QPoint(0, 0), size));
        window.show();
    }
};

// A device with a display to play into and the notifications it sends.
struct Playing {
    PlayDisplay display{QSize(240, 180)};
    MediaDevice device;
    QSignalSpy notified{&device, &MediaDevice::notified};
};

} // namespace

class TestXPlay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void play_framesReachTheServerInOrder_lastStays();
    void uncovered_showsTheCurrentFrameAtOnce_data();
    void uncovered_showsTheCurrentFrameAtOnce();
    void resized_duringPlay_endsOnTheNewRectangle();
    void press_opensOneStream_makesOneVideoWidget();
    void closedOrStopped_whilePlaying_nothingIsDrawnAfter_data();
    void closedOrStopped_whilePlaying_nothingIsDrawnAfter();
    void displayDeleted_duringPlay_playEndsWithNothingDrawn();

private:
    int frameOnServer(const QWidget& window, QRect rect) const {
        return m_clip.frameShownIn(pixelsOnServer(window, rect), QRect(QPoint(0, 0), rect.size()));
    }
    // Opens the clip in device, shows it at rect of window and plays until the server holds its fourth frame.
    void playIntoWindow(MediaDevice& device, QWidget& window, QRect rect) {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        device.open(m_path);
        device.setDisplayWindow(&window);
        device.put(rect);
        device.play();
        QTRY_VERIFY(frameOnServer(window, rect) >= 3);
    }
    int frameAtPosition(const MediaDevice& device) const {
        return m_clip.frameAtMs(static_cast<int>(std::lround(device.position() * 1000)));
    }

    QTemporaryDir m_dir;
    FixtureClip m_clip;
    QString m_path;
};

void TestXPlay::initTestCase() {
    if (!onX())
        QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    QVERIFY(m_dir.isValid());
    m_clip.frameCount = 50; // two seconds at 25 fps: time to cover, uncover and resize on the way
    m_path = m_dir.filePath("clip.wmv");
    testsupport::writeFixtureClip(m_path, m_clip);
}

void TestXPlay::play_framesReachTheServerInOrder_lastStays() {
    PlayDisplay display(QSize(240, 180));
    QVERIFY(QTest::qWaitForWindowExposed(&display.window));
    const QRect rect(20, 30, 80, 60);
    MediaDevice device;
    QSignalSpy notified(&device, &MediaDevice::notified);
    device.open(m_path);
    device.setDisplayWindow(&display.window);
    device.put(rect);
    QTRY_COMPARE(frameOnServer(display.window, rect), 0);

    device.play();
    QList<int> seen{0};
    while (notified.isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int frame = frameOnServer(display.window, rect);
        QVERIFY2(frame >= seen.back(), qPrintable(QString("frame %1 after %2").arg(frame).arg(seen.back())));
        if (frame != seen.back())
            seen << frame;
    }

    QCOMPARE(testsupport::notifications(notified), QList{Notification::Successful});
    QTRY_COMPARE(frameOnServer(display.window, rect), m_clip.frameCount - 1);
    QVERIFY2(seen.size() >= 3, qPrintable(QString("%1 frames seen").arg(seen.size())));
    // Outside the rectangle, the window's own colour.
    const QImage around = pixelsOnServer(display.window, QRect(0, 0, 240, 180));
    QCOMPARE(around.pixel(rect.left() - 1, rect.top()) & 0xffffff, kWindowColour & 0xffffff);
    QCOMPARE(around.pixel(rect.right() + 1, rect.bottom()) & 0xffffff, kWindowColour & 0xffffff);
}

void TestXPlay::uncovered_showsTheCurrentFrameAtOnce_data() {
    QTest::addColumn<bool>("paused"); // uncovered while paused, or while the play runs on
    QTest::newRow("paused") << true;
    QTest::newRow("playing") << false;
}

void TestXPlay::uncovered_showsTheCurrentFrameAtOnce() {
    QFETCH(bool, paused);
    const QRect rect(20, 30, 80, 60);
    Playing playing;
    auto& [display, device, notified] = playing;
    playIntoWindow(device, display.window, rect);
    if (QTest::currentTestFailed())
        return;
    QWidget cover;
    cover.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    cover.setGeometry(QRect(0, 0, 240, 180));
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    const int coveredAt = frameAtPosition(device);
    QTRY_VERIFY(frameAtPosition(device) >= coveredAt + 5); // frames go on under the cover
    if (paused)
        device.pause();
    // What the window holds now: the paused picture, or (playing) one at least as late as any shown before
    // the cover went up.
    const int before = m_clip.frameShownIn(display.window.grab().toImage(), rect);
    QVERIFY(before > coveredAt);
    const ExposeCounter exposes(display.window.windowHandle());

    cover.hide();
    QTRY_VERIFY(exposes.exposes() > 0);
    QCoreApplication::processEvents();

    // Read on the connection the window draws on, so that whatever the expose made it draw comes first.
    const int shown = frameOnServer(display.window, rect);
    if (paused)
        QCOMPARE(shown, before);
    else // not what the window showed before it was covered
        QVERIFY2(shown > coveredAt,
                 qPrintable(QString("frame %1 shown, %2 before the cover").arg(shown).arg(coveredAt)));
    if (paused)
        device.resume();
    QVERIFY(notified.wait(10000));
    QTRY_COMPARE(frameOnServer(display.window, rect), m_clip.frameCount - 1);
    QCOMPARE(testsupport::notifications(notified), QList{Notification::Successful});
}

void TestXPlay::resized_duringPlay_endsOnTheNewRectangle() {
    PlayDisplay display(QSize(200, 150));
    QVERIFY(QTest::qWaitForWindowExposed(&display.window));
    MediaDevice device;
    QSignalSpy notified(&device, &MediaDevice::notified);
    device.open(m_path);
    device.setDisplayWindow(&display.window);
    device.put(QRect(10, 10, 80, 60));
    device.play();
    QTRY_VERIFY(frameOnServer(display.window, QRect(10, 10, 80, 60)) >= 2);

    display.window.resize(320, 240);
    const QRect larger(40, 20, 160, 120);
    device.put(larger);

    QTRY_VERIFY(frameOnServer(display.window, larger) >= 0); // the next frames at the new size
    QVERIFY(notified.wait(10000));
    QCOMPARE(testsupport::notifications(notified), QList{Notification::Successful});
    QTRY_COMPARE(frameOnServer(display.window, larger), m_clip.frameCount - 1);
    const QImage window = pixelsOnServer(display.window, QRect(0, 0, 320, 240));
    QCOMPARE(window.pixel(larger.left() - 1, larger.top()) & 0xffffff, kWindowColour & 0xffffff);
    QCOMPARE(window.pixel(10, 10) & 0xffffff, kWindowColour & 0xffffff); // the old place is window again
}

void TestXPlay::press_opensOneStream_makesOneVideoWidget() {
    PlayDisplay display(QSize(240, 180));
    QVERIFY(QTest::qWaitForWindowExposed(&display.window));
    MediaDevice device;
    QSignalSpy notified(&device, &MediaDevice::notified);
    // As the panel presses: open, display, the rectangle at half the clip's size, play; twice.
    for (int press = 0; press < 2; ++press) {
        device.open(m_path);
        device.setDisplayWindow(&display.window);
        const QRect frame = device.where();
        device.put(QRect(10, 10, frame.width() / 2, frame.height() / 2));
        device.play();
        QVERIFY(notified.wait(10000));
        QCOMPARE(device.streamOpens(), 1);
        QCOMPARE(display.window.findChildren<playback::VideoWidget*>().size(), 1);
    }
    QCOMPARE(testsupport::notifications(notified),
             (QList{Notification::Successful, Notification::Successful}));
}

void TestXPlay::closedOrStopped_whilePlaying_nothingIsDrawnAfter_data() {
    QTest::addColumn<bool>("close"); // closed, or only stopped
    QTest::newRow("close") << true;
    QTest::newRow("stop") << false;
}

void TestXPlay::closedOrStopped_whilePlaying_nothingIsDrawnAfter() {
    QFETCH(bool, close);
    const QRect rect(20, 30, 80, 60);
    Playing playing;
    auto& [display, device, notified] = playing;
    playIntoWindow(device, display.window, rect);
    if (QTest::currentTestFailed())
        return;
    if (close)
        device.close();
    else
        device.stop();
    QTRY_COMPARE(notified.size(), 1);
    QCOMPARE(testsupport::notifications(notified), QList{Notification::Aborted});
    if (close) {
        // The video widget has gone: the display's own colour shows again.
        QTRY_COMPARE(pixelsOnServer(display.window, rect).pixel(rect.width() / 2, rect.height() / 2) &
                         0xffffff,
                     kWindowColour & 0xffffff);
    } else {
        // The picture where it stopped stays: nothing later is drawn once stop() has returned.
        const int stoppedAt = frameOnServer(display.window, rect);
        QVERIFY(stoppedAt >= 3);
        QCoreApplication::processEvents();
        QCOMPARE(frameOnServer(display.window, rect), stoppedAt);
        QVERIFY(!device.isPlaying());
    }
}

void TestXPlay::displayDeleted_duringPlay_playEndsWithNothingDrawn() {
    auto display = std::make_unique<PlayDisplay>(QSize(240, 180));
    MediaDevice device;
    QSignalSpy notified(&device, &MediaDevice::notified);
    playIntoWindow(device, display->window, QRect(20, 30, 80, 60));
    if (QTest::currentTestFailed())
        return;
    display.reset(); // the video widget goes with it
    // The play runs on to its end with nowhere to draw.
    QVERIFY(notified.wait(10000));
    QCOMPARE(testsupport::notifications(notified), QList{Notification::Successful});
    // The device goes on with another display.
    PlayDisplay next(QSize(240, 180));
    QVERIFY(QTest::qWaitForWindowExposed(&next.window));
    device.setDisplayWindow(&next.window);
    device.seekToStart();
    device.play();
    QVERIFY(notified.wait(10000));
    QTRY_COMPARE(frameOnServer(next.window, QRect(20, 30, 80, 60)), m_clip.frameCount - 1);
    QCOMPARE(testsupport::notifications(notified),
             (QList{Notification::Successful, Notification::Successful}));
}

QTEST_MAIN(TestXPlay)
#include "tst_xplay.moc"
