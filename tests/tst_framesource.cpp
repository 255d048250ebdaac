// The frame source's pictures follow the display's size: frames made ahead at the old size, which keep
// only their picture, are shown scaled to the new one, each its own frame.
#include <QTemporaryDir>
#include <QtTest>

#include "playback/DecodeAhead.h"
#include "playback/FrameSource.h"
#include "tests/support/FixtureClip.h"

using playback::FrameSource;
using testsupport::FixtureClip;

// Fills a frame source's queue at one picture size, halts it, changes the size, then steps through
// the queued frames and reads each picture's frame number and dimensions. The data rows run this
// once enlarging and once shrinking.
class TestFrameSource : public QObject {
    Q_OBJECT
private slots:
    void newSize_framesMadeAheadAtTheOldOne_showScaledInOrder_data();
    void newSize_framesMadeAheadAtTheOldOne_showScaledInOrder();
};

void TestFrameSource::newSize_framesMadeAheadAtTheOldOne_showScaledInOrder_data() {
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("bigger") << QSize(80, 60) << QSize(160, 120);
    QTest::newRow("smaller") << QSize(160, 120) << QSize(80, 60);
}

void TestFrameSource::newSize_framesMadeAheadAtTheOldOne_showScaledInOrder() {
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FixtureClip clip;
    // Frames count from 0 and the loop below shows 1 to kDepth, so the clip needs at least kDepth
    // + 1 of them.
    clip.frameCount = 10;
    const QString path = dir.filePath("clip.wmv");
    testsupport::writeFixtureClip(path, clip);
    FrameSource source;
    source.open(path, {});
    source.setPictureSize(from, 1.0);
    source.runAhead();
    // Waiting for a full queue before the size changes means the kDepth pictures checked below
    // were all made at the old size.
    QTRY_COMPARE(source.framesAhead(), playback::DecodeAhead::kDepth);
    source.halt();

    source.setPictureSize(to, 1.0);
    QList<int> shown, expected;
    QList<QSize> sizes;
    for (int frame = 1; frame <= playback::DecodeAhead::kDepth; ++frame) {
        expected.append(frame);
        QVERIFY(source.decodeNext());
        source.advance();
        const QImage picture = source.shownPicture().image;
        sizes.append(picture.size());
        // The number is read from the picture itself, so a skipped or repeated frame would break
        // the sequence.
        shown.append(clip.frameShownIn(picture, picture.rect()));
    }

    QCOMPARE(shown, expected);
    QCOMPARE(sizes, QList<QSize>(playback::DecodeAhead::kDepth, to));
}

QTEST_MAIN(TestFrameSource)
#include "tst_framesource.moc"
