// Playing a clip through the real window: the press, the temporary files, the picture in the panel, the
// notification, and closing during playback. Presses that fail are in tst_faults.
#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QtTest>

#include <QFrame>
#include <QPushButton>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "base/FFmpegOwners.h"
#include "catalogue/Catalogue.h"
#include "clips/ResourceDirectory.h"
#include "playback/MediaPlayer.h"
#include "playback/VideoWidget.h"
#include "support/DecodeClip.h"
#include "support/ErrorBoxWatcher.h"
#include "support/FixtureClip.h"
#include "support/OpenFiles.h"
#include "support/PlayWindow.h"

using playback::Notification;

namespace {

constexpr int kKaPosition = 5;

QByteArray bytesOf(std::span<const std::byte> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The last frame of a clip, decoded and scaled to `size` on its own, independently of the player's
// decoding and timing; a null image when the clip cannot be read.
QImage lastFrameScaled(const QByteArray& clip, QSize size) {
    QTemporaryFile file;
    if (!file.open() || file.write(clip) != clip.size() || !file.flush())
        return {};
    const base::AVFrameUPtr last(av_frame_alloc());
    try {
        testsupport::decodeEveryFrame(QFile::encodeName(file.fileName()).toStdString(),
                                      [&](const AVFrame& frame, double) {
                                          av_frame_unref(last.get());
                                          av_frame_ref(last.get(), &frame);
                                      });
    } catch (const std::runtime_error& error) {
        qWarning("%s", error.what());
        return {};
    }
    if (last->width <= 0)
        return {};

    QImage image(size, QImage::Format_RGB32);
    const base::SwsContextUPtr scaler(sws_getContext(last->width, last->height, AVPixelFormat(last->format),
                                                     size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_AREA,
                                                     nullptr, nullptr, nullptr));
    uint8_t* planes[1] = {image.bits()};
    const int strides[1] = {int(image.bytesPerLine())};
    if (!scaler || sws_scale(scaler.get(), last->data, last->linesize, 0, last->height, planes, strides) <= 0)
        return {};
    return image;
}

double psnr(const QImage& a, const QImage& b) {
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                squares += d * d;
        }
    const double mse = squares / (3.0 * a.width() * a.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

using testsupport::FixtureClips;
using testsupport::readWholeFile;
using testsupport::WatchedPlayWindow;
using Window = testsupport::PlayWindow;

testsupport::FixtureClip longClip() {
    return FixtureClips::longClip();
}

// Counts the widgets made in a window (its direct children), whatever becomes of them.
class ChildWidgetCounter : public QObject {
public:
    explicit ChildWidgetCounter(QWidget* window) { window->installEventFilter(this); }
    int made() const { return m_made; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++m_made;
        return false;
    }

private:
    int m_made = 0;
};

} // namespace

Q_DECLARE_METATYPE(testsupport::FixtureCodec)

class TestPlayWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void press_playsSelectedClipAtHalfSize();
    void presses_alternateTemporaryFiles();
    void press_opensTheClipOnceIntoOneVideoWidget_data();
    void press_opensTheClipOnceIntoOneVideoWidget();
    void selectionChangedDuringPlay_takesEffectAtNextPress();
    void close_duringPlayback_stopsAndReleasesQuietly();
    void close_withNothingPlayed_endsQuietly();

private:
    std::optional<testsupport::TemporaryWorkingFolder> m_folder;
};

void TestPlayWindow::initTestCase() {
    app::setUpApplication();
}

void TestPlayWindow::init() {
    m_folder.emplace();
}

void TestPlayWindow::cleanup() {
    m_folder.reset();
}

void TestPlayWindow::press_playsSelectedClipAtHalfSize() {
    WatchedPlayWindow w;
    const QByteArray ka = bytesOf(clips::embeddedClips().find("KAhira").value());

    w.press(kKaPosition);

    QCOMPARE(readWholeFile("temp2.wmv"), ka);
    QVERIFY(!QFile::exists("temp1.wmv"));
    QVERIFY(!w.play->isEnabled());
    QCOMPARE(w.form.mpStChk(), 1);
    QCOMPARE(w.form.fileCheck(), 2);
    QCOMPARE(w.player->displayRect(), QRect(0, 0, 520, 360));
    const QImage first = w.panel->grab().toImage();
    QTRY_VERIFY_WITH_TIMEOUT(w.panel->grab().toImage() != first, 5000); // the picture moves

    QVERIFY(w.notified.wait(15000));
    QCOMPARE(w.notified.count(), 1);
    QCOMPARE(w.notified.front().front().value<Notification>(), Notification::Successful);
    QVERIFY(w.play->isEnabled());
    QCOMPARE(w.form.fileCheck(), 1);

    const QImage shown = w.panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = lastFrameScaled(ka, QSize(520, 360)).copy(0, 0, shown.width(), shown.height());
    QVERIFY(!expected.isNull());
    QCOMPARE(shown.size(), QSize(512, 360));
    const double quality = psnr(shown, expected);
    qInfo("last frame in the panel: PSNR %.1f dB", quality);
    // The panel is half the clip's size, so the clip is decoded at half size rather than in full and shrunk
    // like the reference: that measured 39.5 dB here.
    QVERIFY2(quality >= 38.0, qPrintable(QString("PSNR %1 dB").arg(quality)));
    QTest::qWait(200); // a stray second notification would arrive by now
    QCOMPARE(w.notified.count(), 1);
    QVERIFY(w.errors.shown().isEmpty());
}

void TestPlayWindow::press_opensTheClipOnceIntoOneVideoWidget_data() {
    QTest::addColumn<testsupport::FixtureCodec>("codec");
    // WMV1 is decoded straight to half size, which the press's half-size rectangle asks for; WMV2 cannot be.
    QTest::newRow("wmv1") << testsupport::FixtureCodec::Wmv1;
    QTest::newRow("wmv2") << testsupport::FixtureCodec::Wmv2;
}

void TestPlayWindow::press_opensTheClipOnceIntoOneVideoWidget() {
    QFETCH(testsupport::FixtureCodec, codec);
    testsupport::FixtureClip clip = FixtureClips::shortClip();
    clip.codec = codec;
    clip.width = 176;
    clip.height = 144;
    FixtureClips clips({}, clip);
    WatchedPlayWindow w(clips.directory());
    const ChildWidgetCounter widgets(w.panel);

    for (int press = 1; press <= 3; ++press) {
        w.press(press);

        // Read once, straight at the size it is shown at; a second open would mean decoding the first
        // frame again.
        QCOMPARE(w.player->streamOpens(), 1);
        QCOMPARE(widgets.made(), press);
        QCOMPARE(w.panel->findChildren<playback::VideoWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
        QVERIFY(w.notified.wait(5000));
        QCOMPARE(clip.frameShownIn(w.panel->grab().toImage(), QRect(0, 0, 88, 72)), clip.frameCount - 1);
    }
    QCOMPARE(w.notified.count(), 3);
    QVERIFY(w.errors.shown().isEmpty());
}

void TestPlayWindow::presses_alternateTemporaryFiles() {
    testsupport::FixtureClip wide;
    wide.width = 320;
    FixtureClips clips({{0, wide}});
    WatchedPlayWindow w(clips.directory());
    const QStringList expectedFiles{"temp2.wmv", "temp1.wmv", "temp2.wmv", "temp1.wmv"};

    for (int press = 0; press < expectedFiles.size(); ++press) {
        const int position = press % 2 == 0 ? 0 : 1; // alternate clips so each write is visible
        w.press(position);
        QCOMPARE(readWholeFile(expectedFiles[press]), clips.bytes(position));
        QVERIFY(w.notified.wait(5000));
        QCOMPARE(w.notified.count(), press + 1);
        QCOMPARE(w.form.fileCheck(), expectedFiles[press] == "temp2.wmv" ? 1 : 2);
    }
    QCOMPARE(w.player->displayRect(), QRect(0, 0, 80, 60)); // half of the last clip's 160 x 120
}

void TestPlayWindow::selectionChangedDuringPlay_takesEffectAtNextPress() {
    testsupport::FixtureClip other;
    other.width = 320;
    FixtureClips clips({{0, longClip()}, {1, other}});
    WatchedPlayWindow w(clips.directory());

    w.press(0);
    w.list->setCurrentRow(1);
    QTest::mouseClick(w.play, Qt::LeftButton); // disabled: nothing happens
    QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(0));
    QVERIFY(!QFile::exists("temp1.wmv"));
    QVERIFY(w.notified.wait(10000));
    QCOMPARE(w.notified.count(), 1);
    QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(0));

    QTest::mouseClick(w.play, Qt::LeftButton);
    QCOMPARE(readWholeFile("temp1.wmv"), clips.bytes(1));
    QVERIFY(w.notified.wait(5000));
}

void TestPlayWindow::close_duringPlayback_stopsAndReleasesQuietly() {
    FixtureClips clips({{0, longClip()}});
    auto w = std::make_unique<Window>(clips.directory());
    ErrorBoxWatcher errors;
    w->press(0);
    QVERIFY(w->player->isOpen());
    QVERIFY(testsupport::processHoldsOpen("temp2.wmv")); // the player holds it

    w->form.close();

    QVERIFY(!w->player->isOpen());
    QVERIFY(!testsupport::processHoldsOpen("temp2.wmv"));
    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        QVERIFY(!w->form.clipTable().isOpen(i));
    QTest::qWait(100); // let the aborted play's notification arrive, if it does
    w.reset();
    QVERIFY(errors.shown().isEmpty());
    QCOMPARE(readWholeFile("temp2.wmv"), clips.bytes(0)); // the temporary file outlives the window
}

void TestPlayWindow::close_withNothingPlayed_endsQuietly() {
    WatchedPlayWindow w;

    w.form.close();

    QCOMPARE(w.form.mpStChk(), 0);
    QVERIFY(!w.player->isOpen());
    QCOMPARE(w.player->error(), playback::ErrorCode::None);
    QTest::qWait(50);
    QCOMPARE(w.notified.count(), 0);
    QVERIFY(w.errors.shown().isEmpty());
    QVERIFY(QDir().entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(TestPlayWindow)
#include "tst_playwindow.moc"
