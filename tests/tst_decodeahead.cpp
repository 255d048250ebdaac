// Decoding ahead on the device's thread: results come in the decoder's order whoever decoded them, pictures
// converted ahead show their own frame at the size asked for, halting leaves the decoder to the caller, and
// a rewind starts again from the first frame, at half size when asked and the codec can.
#include <cmath>

#include <QTemporaryDir>
#include <QtTest>

#include "playback/ClipDecoder.h"
#include "playback/DecodeAhead.h"
#include "playback/FramePicture.h"
#include "tests/support/FixtureClip.h"

using playback::ClipDecoder;
using playback::DecodeAhead;
using testsupport::FixtureClip;

namespace {

enum class Thread { RunsThroughout, NeverRuns, HaltedEveryOtherFrame };

// The frame number a decoded frame shows, read from its own pixels.
int frameNumber(const FixtureClip& clip, const AVFrame& frame) {
    QImage picture = playback::newPicture(QSize(frame.width, frame.height), 1.0);
    playback::SwsContextUPtr scaler;
    if (!playback::convertFrame(scaler, frame, picture))
        return -2;
    return clip.frameShownIn(picture, picture.rect());
}

// The frame number a result shows: from its frame, or from its picture when it keeps only that (-1: neither).
int frameNumber(const FixtureClip& clip, const DecodeAhead::Result& result) {
    if (result.frame)
        return frameNumber(clip, *result.frame);
    return result.picture.isNull() ? -1
                                   : clip.frameShownIn(result.picture.image, result.picture.image.rect());
}

} // namespace

Q_DECLARE_METATYPE(Thread)
Q_DECLARE_METATYPE(testsupport::FixtureCodec)

class TestDecodeAhead : public QObject {
    Q_OBJECT
private slots:
    void init();
    void take_givesFramesInDecodingOrder_data();
    void take_givesFramesInDecodingOrder();
    void run_convertsAheadAtTheAskedSize();
    void run_eachPictureSaysWhatChangedSinceTheOneBefore();
    void take_refillsOnlyOnceTheQueueRunsLow();
    void halt_leavesTheDecoderToTheCaller();
    void rewind_startsAgainFromTheFirstFrame_data();
    void rewind_startsAgainFromTheFirstFrame();
    void halfSize_isGrantedWhereTheCodecCan_data();
    void halfSize_isGrantedWhereTheCodecCan();

private:
    QString writeClip(const FixtureClip& clip);

    std::optional<QTemporaryDir> m_dir;
};

void TestDecodeAhead::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

QString TestDecodeAhead::writeClip(const FixtureClip& clip) {
    const QString path = m_dir->filePath("clip.wmv");
    testsupport::writeFixtureClip(path, clip);
    return path;
}

void TestDecodeAhead::take_givesFramesInDecodingOrder_data() {
    QTest::addColumn<Thread>("thread");
    QTest::newRow("thread runs throughout") << Thread::RunsThroughout;
    QTest::newRow("thread never runs") << Thread::NeverRuns;
    QTest::newRow("thread halted every other frame") << Thread::HaltedEveryOtherFrame;
}

void TestDecodeAhead::take_givesFramesInDecodingOrder() {
    QFETCH(Thread, thread);
    FixtureClip clip;
    clip.frameCount = 12;
    ClipDecoder decoder(writeClip(clip).toStdString());
    playback::FrameConverter converter;
    DecodeAhead ahead(decoder, converter);

    if (thread != Thread::NeverRuns) {
        ahead.run(QSize(80, 60), 1.0);
        QTRY_COMPARE(ahead.queued(), DecodeAhead::kDepth);
    }
    for (int i = 0; i < clip.frameCount; ++i) {
        if (thread == Thread::HaltedEveryOtherFrame) {
            if (i % 2 == 0)
                ahead.halt();
            else
                ahead.run(QSize(80, 60), 1.0);
        }
        const DecodeAhead::Result result = ahead.take();
        QCOMPARE(result.kind, ClipDecoder::Result::Frame);
        QCOMPARE(frameNumber(clip, result), i);
        QCOMPARE(std::lround(result.rawTime * 1000), clip.frameTimeMs(i));
    }
    QCOMPARE(ahead.take().kind, ClipDecoder::Result::End);
    QCOMPARE(ahead.take().kind, ClipDecoder::Result::End); // and stays there
    QCOMPARE(ahead.queued(), 0);
}

void TestDecodeAhead::run_convertsAheadAtTheAskedSize() {
    FixtureClip clip;
    clip.frameCount = 14; // two full queues and one more, whatever the thread adds meanwhile
    ClipDecoder decoder(writeClip(clip).toStdString());
    playback::FrameConverter converter;
    DecodeAhead ahead(decoder, converter);

    ahead.run(QSize(80, 60), 2.0);
    QTRY_COMPARE(ahead.queued(), DecodeAhead::kDepth);
    for (int i = 0; i < DecodeAhead::kDepth; ++i) {
        const DecodeAhead::Result result = ahead.take();
        QCOMPARE(result.picture.image.size(), QSize(80, 60));
        QCOMPARE(result.picture.image.format(), QImage::Format_RGB32);
        QCOMPARE(result.picture.image.devicePixelRatio(), 2.0);
        QCOMPARE(clip.frameShownIn(result.picture.image, QRect(0, 0, 80, 60)), i);
        QVERIFY(!result.frame); // the picture is all it keeps: the decoder has its buffer back
    }
    // A new size applies to what is decoded from now on.
    ahead.halt();
    const int stillQueued = ahead.queued();
    ahead.run(QSize(120, 90), 1.0);
    QTRY_COMPARE(ahead.queued(), DecodeAhead::kDepth);
    for (int i = DecodeAhead::kDepth; i < DecodeAhead::kDepth * 2; ++i) {
        const DecodeAhead::Result result = ahead.take();
        const QSize expected = i < DecodeAhead::kDepth + stillQueued ? QSize(80, 60) : QSize(120, 90);
        QCOMPARE(result.picture.image.size(), expected);
        QCOMPARE(clip.frameShownIn(result.picture.image, result.picture.image.rect()), i);
    }
    // Decoded by the caller when halted with nothing queued: the frame comes without a picture.
    ahead.halt();
    while (ahead.queued() > 0)
        ahead.take();
    const DecodeAhead::Result here = ahead.take();
    QCOMPARE(here.kind, ClipDecoder::Result::Frame);
    QVERIFY(here.picture.isNull());
    QVERIFY(here.frame);
}

void TestDecodeAhead::run_eachPictureSaysWhatChangedSinceTheOneBefore() {
    FixtureClip clip;
    clip.frameCount = DecodeAhead::kDepth; // all of them converted by the thread
    ClipDecoder decoder(writeClip(clip).toStdString());
    playback::FrameConverter converter;
    DecodeAhead ahead(decoder, converter);

    ahead.run(QSize(160, 120), 1.0);
    QTRY_COMPARE(ahead.queued(), DecodeAhead::kDepth);
    playback::Picture before = ahead.take().picture;
    QVERIFY(before.serial != 0);
    for (int i = 1; i < clip.frameCount; ++i) {
        const playback::Picture picture = ahead.take().picture;

        QCOMPARE(picture.changedFrom, before.serial);
        QVERIFY(picture.serial > before.serial);
        // Every pixel that differs is inside the box (it may hold a few more).
        const QRect differing = playback::changedRect(before.image, picture.image);
        QVERIFY(differing.isEmpty() || picture.changed.contains(differing));
        // The bar moved: where it was and where it is are both inside the change.
        QVERIFY(picture.changed.contains(clip.barRect(i).center()));
        QVERIFY(picture.changed.contains(clip.barRect(i - 1).center()));
        before = picture;
    }
}

void TestDecodeAhead::take_refillsOnlyOnceTheQueueRunsLow() {
    FixtureClip clip;
    clip.frameCount = 12;
    ClipDecoder decoder(writeClip(clip).toStdString());
    playback::FrameConverter converter;
    DecodeAhead ahead(decoder, converter);

    ahead.run(QSize(80, 60), 1.0);
    QTRY_COMPARE(ahead.queued(), DecodeAhead::kDepth);
    int taken = 0;
    // Not topped up after every frame: the thread is left asleep while enough frames wait.
    for (int left = DecodeAhead::kDepth - 1; left > DecodeAhead::kRefillAt; --left) {
        QCOMPARE(frameNumber(clip, ahead.take()), taken++);
        ahead.run(QSize(80, 60), 1.0); // as the device does after every frame
        QTest::qWait(150);
        QCOMPARE(ahead.queued(), left);
    }
    // Running low wakes it, and it fills the queue up again, in order.
    QCOMPARE(frameNumber(clip, ahead.take()), taken++);
    QTRY_COMPARE(ahead.queued(), DecodeAhead::kDepth);
    while (taken < clip.frameCount)
        QCOMPARE(frameNumber(clip, ahead.take()), taken++);
    QCOMPARE(ahead.take().kind, ClipDecoder::Result::End);
}

void TestDecodeAhead::halt_leavesTheDecoderToTheCaller() {
    FixtureClip clip;
    clip.frameCount = 10;
    ClipDecoder decoder(writeClip(clip).toStdString());
    playback::FrameConverter converter;
    DecodeAhead ahead(decoder, converter);
    const playback::AVFrameUPtr frame(playback::ffmpeg().av_frame_alloc());
    QVERIFY(frame);

    ahead.run(QSize(80, 60), 1.0); // halted at once, whatever the thread is doing by then
    ahead.halt();
    const int queued = ahead.queued();

    // The decoder is ours now: the thread neither uses it nor adds to the queue.
    QCOMPARE(decoder.next(frame.get()), ClipDecoder::Result::Frame);
    QCOMPARE(frameNumber(clip, *frame), queued);
    QCOMPARE(ahead.queued(), queued);
    for (int i = 0; i < queued; ++i)
        QCOMPARE(frameNumber(clip, ahead.take()), i);
}

void TestDecodeAhead::rewind_startsAgainFromTheFirstFrame_data() {
    QTest::addColumn<bool>("halfSize");
    QTest::newRow("full size") << false;
    QTest::newRow("half size") << true;
}

void TestDecodeAhead::rewind_startsAgainFromTheFirstFrame() {
    QFETCH(bool, halfSize);
    FixtureClip clip;
    ClipDecoder decoder(writeClip(clip).toStdString());
    playback::FrameConverter converter;
    DecodeAhead ahead(decoder, converter);
    ahead.run(QSize(80, 60), 1.0);
    QTRY_COMPARE(ahead.queued(), DecodeAhead::kDepth);
    ahead.take();

    ahead.rewind(halfSize);

    QCOMPARE(ahead.queued(), 0);
    QCOMPARE(decoder.decodesHalfSize(), halfSize);
    for (int i = 0; i < clip.frameCount; ++i) {
        if (i == 2)
            ahead.run(QSize(80, 60), 1.0); // the thread picks up where the caller left off
        const DecodeAhead::Result result = ahead.take();
        QCOMPARE(result.kind, ClipDecoder::Result::Frame);
        if (result.frame) // decoded here; the thread's come as pictures only
            QCOMPARE(result.frame->width, halfSize ? clip.width / 2 : clip.width);
        QCOMPARE(frameNumber(clip, result), i);
    }
    QCOMPARE(ahead.take().kind, ClipDecoder::Result::End);
}

void TestDecodeAhead::halfSize_isGrantedWhereTheCodecCan_data() {
    QTest::addColumn<testsupport::FixtureCodec>("codec");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("halves");
    QTest::newRow("WMV1") << testsupport::FixtureCodec::Wmv1 << QSize(160, 120) << true;
    QTest::newRow("WMV1, odd half") << testsupport::FixtureCodec::Wmv1 << QSize(162, 118) << true;
    // libavcodec's WMV2 decoder has no reduced-size decoding: asking for it changes nothing.
    QTest::newRow("WMV2") << testsupport::FixtureCodec::Wmv2 << QSize(160, 120) << false;
}

void TestDecodeAhead::halfSize_isGrantedWhereTheCodecCan() {
    QFETCH(testsupport::FixtureCodec, codec);
    QFETCH(QSize, size);
    QFETCH(bool, halves);
    FixtureClip clip;
    clip.codec = codec;
    clip.width = size.width();
    clip.height = size.height();
    ClipDecoder decoder(writeClip(clip).toStdString());
    const playback::AVFrameUPtr frame(playback::ffmpeg().av_frame_alloc());
    QVERIFY(frame);
    QCOMPARE(decoder.canDecodeHalfSize(), halves);
    QVERIFY(!decoder.decodesHalfSize()); // a new decoder decodes in full

    decoder.rewind(true);

    QCOMPARE(decoder.decodesHalfSize(), halves);
    QCOMPARE(decoder.width(), size.width()); // still the clip's own size
    const QSize frameSize = halves ? QSize((size.width() + 1) / 2, (size.height() + 1) / 2) : size;
    for (int i = 0; i < clip.frameCount; ++i) {
        QCOMPARE(decoder.next(frame.get()), ClipDecoder::Result::Frame);
        QCOMPARE(QSize(frame->width, frame->height), frameSize);
        QCOMPARE(frameNumber(clip, *frame), i);
    }
    decoder.rewind(false);
    QCOMPARE(decoder.next(frame.get()), ClipDecoder::Result::Frame);
    QCOMPARE(frame->width, size.width());
}

QTEST_GUILESS_MAIN(TestDecodeAhead)
#include "tst_decodeahead.moc"
