// What changed from one frame to the next, found from the decoded planes, over every frame of every clip the
// program carries, decoded at half size and converted as the window shows them: the box holds every pixel
// in which the two pictures differ (a pixel outside it would stay stale on screen), and is not much larger.
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
}

#include "playback/FFmpegHandles.h"
#include "playback/FramePicture.h"
#include "support/DecodeClip.h"

class TestFrameChanges : public QObject {
    Q_OBJECT
private slots:
    void changedRectOfFrames_holdsEveryPixelThePicturesDifferIn();
};

void TestFrameChanges::changedRectOfFrames_holdsEveryPixelThePicturesDifferIn() {
    const QStringList clips = QDir(QStringLiteral(KT_CLIPS_DATA_DIR)).entryList({QStringLiteral("*.wmv")});
    QCOMPARE(clips.size(), 81);
    const QSize display(520, 360); // the panel's picture: the clips are decoded at half size for it
    qint64 boxArea = 0;
    qint64 differingArea = 0;
    for (const QString& name : clips) {
        playback::SwsContextUPtr scaler;
        playback::AVFrameUPtr previousFrame(av_frame_alloc());
        QVERIFY(previousFrame);
        QImage pictures[2];
        int frames = 0;
        testsupport::decodeEveryFrame(
            QDir(QStringLiteral(KT_CLIPS_DATA_DIR)).filePath(name).toStdString(),
            [&](const AVFrame& frame, double) {
                QImage& picture = pictures[frames % 2];
                if (picture.isNull())
                    picture = playback::newPicture(QSize(frame.width, frame.height), 1.0);
                QVERIFY(playback::convertFrame(scaler, frame, picture));
                if (frames > 0) {
                    const QImage& before = pictures[(frames + 1) % 2];
                    const std::optional<QRect> box = playback::changedRectOfFrames(*previousFrame, frame);
                    QVERIFY2(box, qPrintable(name));
                    const QRect differing = playback::changedRect(before, picture);
                    QVERIFY2(
                        differing.isEmpty() || box->contains(differing),
                        qPrintable(QStringLiteral("%1 frame %2: the pictures differ in (%3, %4, %5 x %6)")
                                       .arg(name)
                                       .arg(frames)
                                       .arg(differing.x())
                                       .arg(differing.y())
                                       .arg(differing.width())
                                       .arg(differing.height())));
                    boxArea += static_cast<qint64>(box->width()) * box->height();
                    differingArea += static_cast<qint64>(differing.width()) * differing.height();
                }
                av_frame_unref(previousFrame.get());
                QCOMPARE(av_frame_ref(previousFrame.get(), &frame), 0);
                ++frames;
            },
            display);
        QVERIFY2(frames > 10, qPrintable(name));
        QCOMPARE(pictures[0].size(), display);
    }
    qInfo("boxes from the planes: %.3f of the pictures' own boxes, %lld px in all",
          static_cast<double>(boxArea) / static_cast<double>(differingArea), boxArea);
    // Widened by a chroma sample each way, but not the whole picture: a box that is worth having.
    QVERIFY(boxArea < differingArea * 3 / 2);
}

QTEST_GUILESS_MAIN(TestFrameChanges)
#include "tst_framechanges.moc"
