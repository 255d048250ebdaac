// The pool of pictures the decoding thread converts into: memory comes back once every copy of a picture is
// gone, on whichever thread that happens, pictures stay valid after the pool is gone, and each picture
// carries the memory its pixels live in (to be handed to the X server).
#include <cstring>
#include <optional>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

#include <QtTest>

#include "playback/FFmpegHandles.h"
#include "playback/FramePicture.h"
#include "playback/PackedPicture.h"

using playback::PicturePool;

class TestPicturePool : public QObject {
    Q_OBJECT
private slots:
    void take_givesPicturesOfTheAskedSize();
    void take_reusesMemoryOnlyOnceEveryCopyIsGone();
    void take_reusesMemoryReleasedOnAnotherThread();
    void pictures_outliveThePool();
    void take_picturesCarryTheMemoryOfTheirPixels();
    void changedRect_boundsThePixelsThatDiffer_data();
    void changedRect_boundsThePixelsThatDiffer();
    void changedRectOfFrames_boundsTheSamplesThatDiffer_data();
    void changedRectOfFrames_boundsTheSamplesThatDiffer();
    void packed_unpacksToTheSamePixels_data();
    void packed_unpacksToTheSamePixels();
};

void TestPicturePool::take_givesPicturesOfTheAskedSize() {
    PicturePool pool;

    const QImage small = pool.take(QSize(81, 59), 2.0).image;
    const QImage large = pool.take(QSize(520, 360), 1.0).image;

    QCOMPARE(small.size(), QSize(81, 59));
    QCOMPARE(small.format(), QImage::Format_RGB32);
    QCOMPARE(small.devicePixelRatio(), 2.0);
    QVERIFY(small.bytesPerLine() >= 81 * 4);
    QCOMPARE(large.size(), QSize(520, 360));
    QVERIFY(pool.take(QSize(0, 10), 1.0).image.isNull());
}

void TestPicturePool::take_reusesMemoryOnlyOnceEveryCopyIsGone() {
    PicturePool pool;
    QImage first = pool.take(QSize(80, 60), 1.0).image;
    const uchar* memory = first.constBits();
    QImage copy = first;

    first = QImage();
    QImage second = pool.take(QSize(80, 60), 1.0).image; // the copy still shows the first picture
    QVERIFY(second.constBits() != memory);
    copy = QImage();
    const QImage third = pool.take(QSize(80, 60), 1.0).image;

    QCOMPARE(third.constBits(), memory);
}

void TestPicturePool::take_reusesMemoryReleasedOnAnotherThread() {
    PicturePool pool;
    std::optional<QImage> picture = pool.take(QSize(80, 60), 1.0).image;
    picture->fill(Qt::white);
    const uchar* memory = picture->constBits();

    std::thread([&picture] { picture.reset(); }).join();
    QImage again = pool.take(QSize(80, 60), 1.0).image;
    again.fill(Qt::black);

    QCOMPARE(again.constBits(), memory);
    QCOMPARE(again.pixel(79, 59), qRgb(0, 0, 0));
}

void TestPicturePool::pictures_outliveThePool() {
    QImage kept;
    {
        PicturePool pool;
        kept = pool.take(QSize(80, 60), 1.0).image;
        pool.take(QSize(80, 60), 1.0); // released at once, while the pool is there
    }
    kept.fill(Qt::red);

    QCOMPARE(kept.pixel(40, 30), qRgb(255, 0, 0));
    kept = QImage(); // gives the memory back to what is left of the pool
}

void TestPicturePool::take_picturesCarryTheMemoryOfTheirPixels() {
    PicturePool pool;
    playback::Picture picture = pool.take(QSize(80, 60), 1.0);
    picture.image.fill(Qt::green);
    const playback::Picture copy = picture;
    const playback::Picture plain = QImage(80, 60, QImage::Format_RGB32);

    QVERIFY(picture.memory);
    QCOMPARE(picture.memory->data(), static_cast<const void*>(picture.image.constBits()));
    QVERIFY(picture.memory->size() >= static_cast<std::size_t>(picture.image.sizeInBytes()));
    QVERIFY(picture.memory->fd() >= 0); // a memfd, which another process can map
    QCOMPARE(copy.memory, picture.memory);
    QCOMPARE(copy.image.constBits(), picture.image.constBits());
    QVERIFY(!plain.memory);
    // Memory handed out again belongs to the picture it now holds, and only to that one.
    picture = {};
    const playback::Picture again = pool.take(QSize(80, 60), 1.0);
    QVERIFY(again.memory != copy.memory);
    QCOMPARE(static_cast<const void*>(again.image.constBits()), again.memory->data());
}

void TestPicturePool::changedRect_boundsThePixelsThatDiffer_data() {
    QTest::addColumn<QList<QPoint>>("changedPixels");
    QTest::addColumn<QSize>("afterSize");
    QTest::addColumn<QRect>("expected");
    const QSize size(80, 60);
    QTest::newRow("the same") << QList<QPoint>{} << size << QRect();
    QTest::newRow("one pixel") << QList<QPoint>{{5, 7}} << size << QRect(5, 7, 1, 1);
    QTest::newRow("corners") << QList<QPoint>{{0, 0}, {79, 59}} << size << QRect(0, 0, 80, 60);
    // The box of both: the left and right ends come from different rows.
    QTest::newRow("two apart") << QList<QPoint>{{70, 3}, {2, 50}} << size << QRect(2, 3, 69, 48);
    // A row further down reaches past both ends of the box found so far; another lies inside it.
    QTest::newRow("widened both ways") << QList<QPoint>{{40, 3}, {10, 20}, {75, 20}, {41, 30}} << size
                                       << QRect(QPoint(10, 3), QPoint(75, 30));
    QTest::newRow("first column, later row") << QList<QPoint>{{30, 10}, {31, 11}, {0, 12}, {33, 13}} << size
                                             << QRect(QPoint(0, 10), QPoint(33, 13));
    QTest::newRow("last column only") << QList<QPoint>{{79, 30}} << size << QRect(79, 30, 1, 1);
    QTest::newRow("another size") << QList<QPoint>{} << QSize(40, 30) << QRect(0, 0, 40, 30);
}

void TestPicturePool::changedRect_boundsThePixelsThatDiffer() {
    QFETCH(QList<QPoint>, changedPixels);
    QFETCH(QSize, afterSize);
    QFETCH(QRect, expected);
    PicturePool pool;
    QImage before = pool.take(QSize(80, 60), 1.0).image;
    before.fill(Qt::darkGray);
    QImage after = afterSize == before.size() ? before.copy() : pool.take(afterSize, 1.0).image;
    if (afterSize != before.size())
        after.fill(Qt::darkGray);
    for (const QPoint& pixel : changedPixels)
        after.setPixel(pixel, qRgb(255, 255, 255));

    QCOMPARE(playback::changedRect(before, after), expected);
}

namespace {

// A grey 4:2:0 frame of size (or another format); null when it cannot be allocated.
playback::AVFrameUPtr greyFrame(QSize size, AVPixelFormat format = AV_PIX_FMT_YUV420P) {
    playback::AVFrameUPtr frame(av_frame_alloc());
    if (!frame)
        return frame;
    frame->format = format;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane == 0 || format != AV_PIX_FMT_YUV420P ? size.height() : size.height() / 2);
             ++y)
            std::memset(frame->data[plane] + static_cast<std::ptrdiff_t>(frame->linesize[plane]) * y, 128,
                        static_cast<std::size_t>(frame->linesize[plane]));
    return frame;
}

} // namespace

// Samples changed in the luma plane (by picture pixel) and in a chroma plane (by chroma sample, each for a
// 2 x 2 block of pixels, widened by one sample each way); nothing to say for frames of another size or
// format.
void TestPicturePool::changedRectOfFrames_boundsTheSamplesThatDiffer_data() {
    QTest::addColumn<QList<QPoint>>("luma");
    QTest::addColumn<QList<QPoint>>("chromaU");
    QTest::addColumn<QList<QPoint>>("chromaV");
    QTest::addColumn<QSize>("afterSize");
    QTest::addColumn<int>("afterFormat");
    QTest::addColumn<std::optional<QRect>>("expected");
    const QSize size(40, 30);
    const int yuv420 = AV_PIX_FMT_YUV420P;
    const QList<QPoint> none;
    QTest::newRow("the same") << none << none << none << size << yuv420 << std::optional<QRect>(QRect());
    QTest::newRow("one luma sample") << QList<QPoint>{{5, 7}} << none << none << size << yuv420
                                     << std::optional(QRect(5, 7, 1, 1));
    QTest::newRow("luma, two rows apart") << QList<QPoint>{{30, 2}, {3, 20}} << none << none << size << yuv420
                                          << std::optional(QRect(QPoint(3, 2), QPoint(30, 20)));
    // Chroma sample (4, 6) covers pixels 8-9 x 12-13; widened by one sample: 6-11 x 10-15.
    QTest::newRow("one U sample") << none << QList<QPoint>{{4, 6}} << none << size << yuv420
                                  << std::optional(QRect(6, 10, 6, 6));
    QTest::newRow("one V sample at the corner")
        << none << none << QList<QPoint>{{0, 0}} << size << yuv420 << std::optional(QRect(0, 0, 4, 4));
    QTest::newRow("V at the far corner")
        << none << none << QList<QPoint>{{19, 14}} << size << yuv420 << std::optional(QRect(36, 26, 4, 4));
    QTest::newRow("luma and chroma") << QList<QPoint>{{1, 1}} << QList<QPoint>{{10, 10}} << none << size
                                     << yuv420 << std::optional(QRect(QPoint(1, 1), QPoint(23, 23)));
    QTest::newRow("another size") << none << none << none << QSize(20, 30) << yuv420
                                  << std::optional<QRect>();
    QTest::newRow("another format") << none << none << none << size << static_cast<int>(AV_PIX_FMT_YUV444P)
                                    << std::optional<QRect>();
}

void TestPicturePool::changedRectOfFrames_boundsTheSamplesThatDiffer() {
    QFETCH(QList<QPoint>, luma);
    QFETCH(QList<QPoint>, chromaU);
    QFETCH(QList<QPoint>, chromaV);
    QFETCH(QSize, afterSize);
    QFETCH(int, afterFormat);
    QFETCH(std::optional<QRect>, expected);
    const playback::AVFrameUPtr before = greyFrame(QSize(40, 30));
    const playback::AVFrameUPtr after = greyFrame(afterSize, static_cast<AVPixelFormat>(afterFormat));
    QVERIFY(before && after);
    const auto change = [&](int plane, const QList<QPoint>& samples) {
        for (const QPoint& sample : samples)
            after
                ->data[plane][static_cast<std::ptrdiff_t>(after->linesize[plane]) * sample.y() + sample.x()] =
                200;
    };
    change(0, luma);
    change(1, chromaU);
    change(2, chromaV);

    QCOMPARE(playback::changedRectOfFrames(*before, *after), expected);
}

// A kept picture comes back exactly as it went in, whatever it holds, at its size and pixel ratio; and a
// picture like a clip's (paper, a box, strokes) takes far less memory packed.
void TestPicturePool::packed_unpacksToTheSamePixels_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("likeAClip"); // packs to under a quarter of its pixels' bytes
    PicturePool pool;
    // From the pool: rows with slack past the width, which must not leak into the packed picture.
    QImage clipLike = pool.take(QSize(520, 360), 1.0).image;
    clipLike.fill(qRgb(250, 248, 240));
    for (int y = 20; y < 340; ++y) {
        clipLike.setPixel(20, y, qRgb(200, 120, 120));
        clipLike.setPixel(500, y, qRgb(200, 120, 120));
        for (int x = 200 + y / 4; x < 230 + y / 4; ++x)
            clipLike.setPixel(x, y, qRgb(30, 30, 30)); // a slanting stroke
    }
    QTest::newRow("a clip's picture") << clipLike << true;
    QImage noise = playback::newPicture(QSize(97, 31), 2.0);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    QTest::newRow("every pixel another colour, pixel ratio 2") << noise << false;
    QImage flat = playback::newPicture(QSize(33, 17), 1.0);
    flat.fill(qRgb(1, 2, 3));
    QTest::newRow("one colour") << flat << true;
    QImage one = playback::newPicture(QSize(1, 1), 1.5);
    one.fill(qRgb(9, 8, 7));
    QTest::newRow("one pixel") << one << false;
}

void TestPicturePool::packed_unpacksToTheSamePixels() {
    QFETCH(QImage, picture);
    QFETCH(bool, likeAClip);

    const playback::PackedPicture packed{playback::Picture(picture)};
    const QImage unpacked = packed.unpack().image;

    QCOMPARE(unpacked.size(), picture.size());
    QCOMPARE(unpacked.format(), QImage::Format_RGB32);
    QCOMPARE(unpacked.devicePixelRatio(), picture.devicePixelRatio());
    for (int y = 0; y < picture.height(); ++y)
        QVERIFY2(std::memcmp(unpacked.constScanLine(y), picture.constScanLine(y),
                             static_cast<size_t>(picture.width()) * 4) == 0,
                 qPrintable(QStringLiteral("row %1 differs").arg(y)));
    const auto bytes = static_cast<std::size_t>(picture.width()) * picture.height() * 4;
    if (likeAClip)
        QVERIFY2(packed.packedBytes() < bytes / 4, qPrintable(QString::number(packed.packedBytes())));
    QVERIFY(playback::PackedPicture(playback::Picture()).isNull());
    QVERIFY(playback::PackedPicture(playback::Picture()).unpack().isNull());
}

QTEST_GUILESS_MAIN(TestPicturePool)
#include "tst_picturepool.moc"
