// The video widget's two ways of showing a picture: straight onto the X window through shared memory when
// nothing covers it, and the usual repaint otherwise. Run three times by ctest: headless (no X: always the
// repaint), on a private X server (xvfb-run) reached through its local socket, where the pixels on the server
// are read back and compared, and on one reached over TCP, as a remote server is (always the repaint: a
// descriptor cannot be sent there).

#include <memory>

#include <xcb/xcb.h>

#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "base/FreeWith.h"
#include "playback/FramePicture.h"
#include "playback/ShmPresenter.h"
#include "playback/VideoWidget.h"

using playback::ShmPresenter;
using playback::VideoWidget;

namespace {

constexpr QRgb kWindowColour = 0xff3060a0;
constexpr QRgb kSiblingColour = 0xffe0c020;

bool onX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// On X through a local socket (DISPLAY ":N"), where pictures can go straight to the server.
bool onLocalX() {
    return onX() && qgetenv("DISPLAY").startsWith(':');
}

// A picture in which every pixel differs from its neighbours, so that a shifted or mirrored copy shows.
QImage patternPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 11) & 0xff, (x * y + 40) & 0xff));
    return picture;
}

// The pixels the X server holds for rect of the widget's window (device pixels), as RGB32.
QImage pixelsOnServer(const QWidget& window, QRect rect) {
    xcb_connection_t* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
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

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
                return false;
    return true;
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    int m_paints = 0;
};

// Another client's grab of the X server: until release(), the server handles no request of ours.
class ServerHold {
public:
    ServerHold() : m_x(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_x))
            return;
        xcb_grab_server(m_x);
        // Once this round trip is back, the grab is in force.
        std::free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
        m_holding = !xcb_connection_has_error(m_x);
    }
    ~ServerHold() {
        release();
        xcb_disconnect(m_x);
    }
    bool holding() const { return m_holding; }
    void release() {
        if (!m_holding)
            return;
        xcb_ungrab_server(m_x);
        xcb_flush(m_x);
        m_holding = false;
    }

private:
    xcb_connection_t* m_x;
    bool m_holding = false;
};

// A window with a solid colour and the video widget in it at videoRect.
struct Scene {
    std::unique_ptr<ShmPresenter> presenter;
    QWidget window;
    VideoWidget* video;

    explicit Scene(QRect videoRect, bool withPresenter = true)
        : presenter(withPresenter ? ShmPresenter::create() : nullptr),
          video(new VideoWidget(&window, presenter.get())) {
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor::fromRgb(kWindowColour));
        window.setPalette(palette);
        window.resize(320, 200);
        video->setGeometry(videoRect);
        video->picture() = patternPicture(videoRect.size());
    }

    bool showAndSettle() {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QTest::qWait(50); // the first paints are flushed
        return true;
    }

    // Shows the window and presents a first picture, after which the presenter is ready for its size.
    bool showReadyForPictures() {
        if (!showAndSettle())
            return false;
        video->present();
        return QTest::qWaitFor(
            [this] { return presenter->isReadyFor(windowId(), video->picture().image.size()); });
    }

    std::uint32_t windowId() const { return static_cast<std::uint32_t>(window.winId()); }
};

} // namespace

class TestVideoWidget : public QObject {
    Q_OBJECT

private slots:
    void presenter_existsOnlyOnLocalX() { QCOMPARE(ShmPresenter::create() != nullptr, onLocalX()); }

    void present_uncovered_putsThePictureOnTheWindowAtOnce() {
        if (!onLocalX())
            QSKIP("needs an X server on a local socket");
        Scene scene(QRect(40, 30, 120, 80));
        QVERIFY(scene.showReadyForPictures());
        QSignalSpy direct(scene.video, &VideoWidget::presentedDirectly);
        scene.video->picture() = patternPicture(QSize(120, 80)).mirrored(true, false);

        scene.video->present();

        QCOMPARE(direct.count(), 1);
        // No event loop turn in between: the pixels are on the server because of the put alone.
        QVERIFY(
            samePixels(pixelsOnServer(scene.window, QRect(40, 30, 120, 80)), scene.video->picture().image));
        const QImage around = pixelsOnServer(scene.window, QRect(38, 28, 2, 2));
        QCOMPARE(around.pixel(0, 0) & 0xffffff, kWindowColour & 0xffffff);
    }

    void present_partlyOutsideItsParent_drawsOnlyInsideIt() {
        if (!onLocalX())
            QSKIP("needs an X server on a local socket");
        Scene scene(QRect(0, 0, 120, 80));
        auto* frame = new QWidget(&scene.window);
        frame->setGeometry(100, 50, 60, 40);
        scene.video->setParent(frame);
        scene.video->setGeometry(-20, -10, 120, 80); // only 60 x 40 of it inside the frame
        QVERIFY(scene.showReadyForPictures());
        QSignalSpy direct(scene.video, &VideoWidget::presentedDirectly);
        scene.video->picture() = patternPicture(QSize(120, 80)).mirrored(false, true);

        scene.video->present();

        QCOMPARE(direct.count(), 1);
        QVERIFY(samePixels(pixelsOnServer(scene.window, QRect(100, 50, 60, 40)),
                           scene.video->picture().image.copy(20, 10, 60, 40)));
        const QImage outside = pixelsOnServer(scene.window, QRect(80, 40, 20, 10)); // the video's own corner
        for (int y = 0; y < outside.height(); ++y)
            for (int x = 0; x < outside.width(); ++x)
                QCOMPARE(outside.pixel(x, y) & 0xffffff, kWindowColour & 0xffffff);
    }

    void present_firstPictureOfASize_repaintsThenTheNextGoesStraight() {
        if (!onLocalX())
            QSKIP("needs an X server on a local socket");
        Scene scene(QRect(40, 30, 120, 80));
        QVERIFY(scene.showAndSettle());
        const PaintCounter counter(scene.video);
        QSignalSpy direct(scene.video, &VideoWidget::presentedDirectly);

        scene.video->present();
        QCOMPARE(direct.count(), 0);
        QVERIFY(!scene.presenter->isReadyFor(scene.windowId(), QSize(120, 80)));
        QTRY_VERIFY(counter.paints() > 0);
        QTRY_VERIFY(scene.presenter->isReadyFor(scene.windowId(), QSize(120, 80)));

        scene.video->picture() = patternPicture(QSize(120, 80)).mirrored(true, true);
        scene.video->present();
        QCOMPARE(direct.count(), 1);
        QVERIFY(
            samePixels(pixelsOnServer(scene.window, QRect(40, 30, 120, 80)), scene.video->picture().image));

        // Another size starts over: painted, then ready for it.
        scene.video->setGeometry(40, 30, 100, 60);
        scene.video->picture() = patternPicture(QSize(100, 60));
        scene.video->present();
        QCOMPARE(direct.count(), 1);
        QTRY_VERIFY(scene.presenter->isReadyFor(scene.windowId(), QSize(100, 60)));
    }

    void present_whenItCannotGoStraight_repaints_data() {
        QTest::addColumn<bool>("covered");
        QTest::addColumn<bool>("presenter");
        QTest::newRow("a sibling above it") << true << true;
        QTest::newRow("no presenter") << false << false;
    }
    void present_whenItCannotGoStraight_repaints() {
        QFETCH(bool, covered);
        QFETCH(bool, presenter);
        Scene scene(QRect(40, 30, 120, 80), presenter);
        if (covered) {
            auto* sibling = new QWidget(&scene.window);
            sibling->setAutoFillBackground(true);
            QPalette palette;
            palette.setColor(QPalette::Window, QColor::fromRgb(kSiblingColour));
            sibling->setPalette(palette);
            sibling->setGeometry(140, 90, 50, 50); // over the video's bottom-right corner
        }
        QVERIFY(scene.showAndSettle());
        const PaintCounter counter(scene.video);
        QSignalSpy direct(scene.video, &VideoWidget::presentedDirectly);
        scene.video->picture() = patternPicture(QSize(120, 80)).mirrored(true, true);

        scene.video->present();

        QTRY_VERIFY(counter.paints() > 0);
        QCOMPARE(direct.count(), 0);
        const QImage shown = scene.window.grab(QRect(40, 30, 100, 60)).toImage();
        QVERIFY(samePixels(shown.convertToFormat(QImage::Format_RGB32),
                           scene.video->picture().image.copy(0, 0, 100, 60)));
        if (covered && onX())
            QCOMPARE(pixelsOnServer(scene.window, QRect(150, 100, 1, 1)).pixel(0, 0) & 0xffffff,
                     kSiblingColour & 0xffffff);
    }

    void present_straight_backingStoreCatchesUpOnceThePicturesStop() {
        if (!onLocalX())
            QSKIP("needs an X server on a local socket");
        Scene scene(QRect(40, 30, 120, 80));
        QVERIFY(scene.showReadyForPictures());
        QTest::qWait(300); // the first picture's repaint is over
        const PaintCounter counter(scene.video);
        for (int i = 0; i < 3; ++i) {
            scene.video->picture() = patternPicture(QSize(120, 80)).mirrored(i % 2 == 0, i > 0);
            scene.video->present();
        }
        QCOMPARE(counter.paints(), 0);

        // Later, the backing store holds the last picture, so an uncovered window shows it.
        QTRY_COMPARE(counter.paints(), 1);
        const auto* store = static_cast<const QImage*>(scene.window.backingStore()->paintDevice());
        QVERIFY(samePixels(store->copy(40, 30, 120, 80), scene.video->picture().image));
    }

    // A picture from the decoding thread's pool goes to the server from the memory it carries, and that
    // memory is not handed out again until the server has read it: the second time, another client holds the
    // server, so that it cannot have read it yet.
    void present_pooledPicture_goesFromItsOwnMemoryHeldUntilRead() {
        if (!onLocalX())
            QSKIP("needs an X server on a local socket");
        Scene scene(QRect(40, 30, 120, 80));
        playback::PicturePool pool;
        QVERIFY(scene.showReadyForPictures());
        const QImage expected = patternPicture(QSize(120, 80)).mirrored(true, false);
        playback::Picture pooled = pool.take(QSize(120, 80), 1.0);
        QPainter(&pooled.image).drawImage(0, 0, expected);
        const uchar* memory = pooled.image.constBits();
        scene.video->picture() = pooled;
        pooled = {};
        QSignalSpy direct(scene.video, &VideoWidget::presentedDirectly);
        scene.video->present(); // the server maps the memory now
        QVERIFY(samePixels(pixelsOnServer(scene.window, QRect(40, 30, 120, 80)), expected));
        ServerHold hold;
        QVERIFY(hold.holding());

        scene.video->present();

        QCOMPARE(direct.count(), 2);
        QCOMPARE(scene.presenter->picturesHeld(), 1);            // the first put's, read, is let go of
        scene.video->picture() = patternPicture(QSize(120, 80)); // the widget lets go of it
        QImage meanwhile = pool.take(QSize(120, 80), 1.0).image;
        QVERIFY(meanwhile.constBits() != memory);
        meanwhile = QImage();
        hold.release();

        scene.video->present(); // a copied picture; its buffer was never used, so nothing waits
        QVERIFY(
            samePixels(pixelsOnServer(scene.window, QRect(40, 30, 120, 80)), scene.video->picture().image));
        scene.video->present(); // the server has read the held picture by now
        QCOMPARE(scene.presenter->picturesHeld(), 0);
        QCOMPARE(pool.take(QSize(120, 80), 1.0).image.constBits(), memory);
    }
};

QTEST_MAIN(TestVideoWidget)
#include "tst_videowidget.moc"
