// The video widget shows its picture by a repaint, clipped to its parent and under the widgets above it. Run
// three times by ctest: headless, on a private X server (xvfb-run) reached through its local socket, and on
// one reached over TCP, as a remote server is; on X the pixels on the server are read back and compared.

#include <memory>

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include "base/FreeWith.h"
#include "playback/VideoWidget.h"
#include "playback/WidgetSink.h"

using playback::VideoWidget;

namespace {

// Both colours are opaque ARGB; the comparisons below mask off the top byte, so only red, green
// and blue count.
constexpr QRgb kWindowColour = 0xff3060a0;
constexpr QRgb kSiblingColour = 0xffe0c020;

// Guards each read from the X server: on another platform there is no X connection to ask, and the
// tests rely on grab() alone.
bool onX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A picture in which every pixel differs from its neighbours, so that a shifted or mirrored copy shows.
QImage patternPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    // One step right adds 7 to red and one step down adds 11 to green, modulo 256: (0, 0) is (0,
    // 0, 40) and (1, 0) is (7, 0, 40). Red repeats only after 256 columns, more than the pictures
    // here have, so a shift cannot go unseen.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 11) & 0xff, (x * y + 40) & 0xff));
    return picture;
}

// The pixels the X server holds for rect of the widget's window (device pixels), as RGB32.
QImage pixelsOnServer(const QWidget& window, QRect rect) {
    // Valid only under xcb, so callers check onX() first. It is Qt's own connection, so the server
    // handles this request after those Qt has already sent on it.
    xcb_connection_t* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto cookie = xcb_get_image(
        x, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(window.winId()),
        static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
        static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height()), ~0U);
    std::unique_ptr<xcb_get_image_reply_t, base::FreeWith<&::free>> reply{
        xcb_get_image_reply(x, cookie, nullptr)};
    // The server refuses the request when, for example, the window is not viewable. The null image
    // returned then equals no real picture, so a QTRY_ caller simply asks again.
    if (!reply)
        return {};
    // This image only borrows the reply's memory, which is freed on return, hence the deep copy
    // below. It takes the server's pixels to be 32 bits each, with no padding between rows.
    const QImage view(xcb_get_image_data(reply.get()), rect.width(), rect.height(), QImage::Format_RGB32);
    return view.copy();
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
                return false;
    return true;
}

// Counts the paint events that reach a widget from construction on. Create it once the window has
// settled, or the first paints count too.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        // False passes the event on, so the widget still paints itself.
        return false;
    }

private:
    int m_paints = 0;
};

// The region of every paint a widget gets.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region() const { return m_region; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The regions are in the widget's own coordinates and are united, so a repaint split over
        // several events still adds up to the whole area.
        if (event->type() == QEvent::Paint)
            m_region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QRegion m_region;
};

// A window with a solid colour and the video widget in it at videoRect.
struct Scene {
    QWidget window;
    // Owned by the window through Qt's parent link, so it is never deleted here. The window must
    // stay declared first, because the constructor passes its address.
    VideoWidget* video;

    explicit Scene(QRect videoRect) : video(new VideoWidget(&window)) {
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor::fromRgb(kWindowColour));
        window.setPalette(palette);
        window.resize(320, 200);
        video->setGeometry(videoRect);
        // Same size as the widget and set before the window is shown, so the first paint already
        // has a picture.
        video->picture() = patternPicture(videoRect.size());
    }

    bool showAndSettle() {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QTest::qWait(50); // the first paints are flushed
        return true;
    }
};

// Call it before the window is shown: a child added to a visible parent stays hidden until shown
// itself. Being created after the video widget puts it above that widget.
QWidget* addSibling(QWidget* parent, QRect geometry) {
    auto* sibling = new QWidget(parent);
    sibling->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromRgb(kSiblingColour));
    sibling->setPalette(palette);
    sibling->setGeometry(geometry);
    return sibling;
}

} // namespace

class TestVideoWidget : public QObject {
    Q_OBJECT

private slots:
    void present_repaintsWithTheNewPicture_data() {
        QTest::addColumn<bool>("covered");
        QTest::newRow("nothing above it") << false;
        QTest::newRow("a sibling above it") << true;
    }
    void present_repaintsWithTheNewPicture() {
        QFETCH(bool, covered);
        Scene scene(QRect(40, 30, 120, 80));
        // The sibling starts at window (140, 90), which is (100, 60) in the video, and hides its
        // last 20 x 20 pixels. The comparisons below therefore stop at 100 x 60.
        if (covered)
            addSibling(&scene.window, QRect(140, 90, 50, 50)); // over the video's bottom-right corner
        QVERIFY(scene.showAndSettle());
        const PaintCounter counter(scene.video);
        // Turned both ways, so the picture painted at first cannot pass for this one.
        scene.video->picture() = patternPicture(QSize(120, 80)).mirrored(true, true);

        scene.video->present();

        // Checked before grab(), which renders the widgets afresh and so sends paint events of its
        // own.
        QTRY_VERIFY(counter.paints() > 0);
        const QImage shown = scene.window.grab(QRect(40, 30, 100, 60)).toImage();
        QVERIFY(samePixels(shown.convertToFormat(QImage::Format_RGB32),
                           scene.video->picture().image.copy(0, 0, 100, 60)));
        if (!onX())
            return;
        QTRY_VERIFY(samePixels(pixelsOnServer(scene.window, QRect(40, 30, 100, 60)),
                               scene.video->picture().image.copy(0, 0, 100, 60)));
        // Window (150, 100) is video pixel (110, 70), inside the overlap: the new picture must not
        // have been drawn over the sibling.
        if (covered)
            QCOMPARE(pixelsOnServer(scene.window, QRect(150, 100, 1, 1)).pixel(0, 0) & 0xffffff,
                     kSiblingColour & 0xffffff);
    }

    void present_partlyOutsideItsParent_drawsOnlyInsideIt() {
        Scene scene(QRect(0, 0, 120, 80));
        auto* frame = new QWidget(&scene.window);
        frame->setGeometry(100, 50, 60, 40);
        // Still deleted with the window, since the frame is the window's child. Reparenting hides
        // a widget, so it comes before the window is shown.
        scene.video->setParent(frame);
        // The video's corner falls at window (100 - 20, 50 - 10) = (80, 40), so the frame shows
        // the picture from its pixel (20, 10) on.
        scene.video->setGeometry(-20, -10, 120, 80); // only 60 x 40 of it inside the frame
        QVERIFY(scene.showAndSettle());
        scene.video->picture() = patternPicture(QSize(120, 80)).mirrored(false, true);

        scene.video->present();

        QTRY_VERIFY(samePixels(
            scene.window.grab(QRect(100, 50, 60, 40)).toImage().convertToFormat(QImage::Format_RGB32),
            scene.video->picture().image.copy(20, 10, 60, 40)));
        const QImage outside = scene.window.grab(QRect(80, 40, 20, 10)).toImage(); // the video's own corner
        for (int y = 0; y < outside.height(); ++y)
            for (int x = 0; x < outside.width(); ++x)
                QCOMPARE(outside.pixel(x, y) & 0xffffff, kWindowColour & 0xffffff);
        if (onX())
            QTRY_VERIFY(samePixels(pixelsOnServer(scene.window, QRect(100, 50, 60, 40)),
                                   scene.video->picture().image.copy(20, 10, 60, 40)));
    }

    // The sink repaints only what changed when a picture follows the one shown, and all of it otherwise.
    void sink_present_repaintsWhatChanged_data() {
        QTest::addColumn<quint64>("changedFrom");
        QTest::addColumn<QRect>("changed");
        QTest::addColumn<QRect>("repainted");
        // The first picture has serial 1. Only a changedFrom of 1 limits the repaint to the
        // changed rectangle; 7 names a picture not on show and 0 names none, so both repaint all
        // 120 x 80.
        QTest::newRow("follows") << quint64(1) << QRect(10, 20, 30, 5) << QRect(10, 20, 30, 5);
        QTest::newRow("follows another") << quint64(7) << QRect(10, 20, 30, 5) << QRect(0, 0, 120, 80);
        QTest::newRow("unknown") << quint64(0) << QRect() << QRect(0, 0, 120, 80);
    }
    void sink_present_repaintsWhatChanged() {
        QFETCH(quint64, changedFrom);
        QFETCH(QRect, changed);
        QFETCH(QRect, repainted);
        QWidget window;
        window.resize(200, 150);
        playback::WidgetSink sink;
        sink.attach(&window, QRect(40, 30, 120, 80));
        sink.show();
        playback::Picture first = patternPicture(QSize(120, 80));
        first.serial = 1;
        // Presented before the second picture, so that serial 1 is the one shown when changedFrom
        // is compared.
        sink.present(first);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* video = window.findChild<VideoWidget*>();
        QVERIFY(video);
        // The widget's first full paint must be over before the recorder is installed, or its
        // region would hide a partial repaint.
        QTRY_VERIFY(!video->visibleRegion().isEmpty());
        QCoreApplication::processEvents();
        PaintRegions paints(video);
        playback::Picture next = patternPicture(QSize(120, 80)).mirrored(true, false);
        next.serial = 2;
        next.changedFrom = changedFrom;
        next.changed = changed;

        sink.present(next);

        QTRY_VERIFY(!paints.region().isEmpty());
        QCOMPARE(paints.region().boundingRect(), repainted);
    }

    void paint_withoutPicture_isBlackWhereThePictureIsNot() {
        Scene scene(QRect(40, 30, 120, 80));
        // Replaces the scene's full-size picture, leaving 20 columns on the right and 20 rows at
        // the bottom uncovered.
        scene.video->picture() = patternPicture(QSize(100, 60)); // smaller than the widget
        QVERIFY(scene.showAndSettle());

        const QImage shown = scene.window.grab(QRect(40, 30, 120, 80)).toImage();

        QVERIFY(samePixels(shown.copy(0, 0, 100, 60).convertToFormat(QImage::Format_RGB32),
                           scene.video->picture().image));
        // One point lies right of and below the picture, the next only below it. Both must be
        // black, not the window's blue showing through.
        QCOMPARE(shown.pixel(110, 70) & 0xffffff, 0u);
        QCOMPARE(shown.pixel(5, 70) & 0xffffff, 0u);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestVideoWidget)
#include "tst_videowidget.moc"
