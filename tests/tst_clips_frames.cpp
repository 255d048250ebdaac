// Every frame of every clip, as the renderer draws it at panel size: a finished stroke shows only its own
// band (no knob of a later crossing), the stroke being drawn shows nothing ahead of its pen (no tooth past a
// turn, no lump across a crossing), the pen tip is no wider than the sweep or flick it is ending, the
// finished frame is the glyph, and each number stands by its own stroke's start, off the ink, readable.
// The clips are these frames: tst_clips checks that regenerating a clip gives the committed bytes.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <QTest>

#include "catalogue/Catalogue.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"
#include "support/FrameFaults.h"

namespace {

const strokes::StrokeLibrary& library() {
    return strokes::StrokeLibrary::builtIn();
}

const strokes::Character& characterAt(int position) {
    return library().character(catalogue::entryAt(position));
}

void addRowPerCharacter() {
    QTest::addColumn<int>("position");
    for (int i = 0; i < catalogue::RSMaxNum; ++i)
        QTest::newRow(catalogue::characterUtf8(catalogue::entryAt(i)).c_str()) << i;
}

} // namespace

class TestClipsFrames : public QObject {
    Q_OBJECT

    std::vector<framefaults::FrameFigures> m_frames;

private slots:
    // All 81 characters at once, one per core: about 16,000 pictures.
    void initTestCase() {
        m_frames.resize(catalogue::RSMaxNum);
        std::atomic<int> next = 0;
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            workers.emplace_back([&] {
                for (int p = next++; p < catalogue::RSMaxNum; p = next++)
                    m_frames[static_cast<std::size_t>(p)] =
                        framefaults::measureFrames(characterAt(p), library());
            });
        for (std::thread& w : workers)
            w.join();
    }

    void frames_showEachStrokeAsThePenWritesIt_data() { addRowPerCharacter(); }
    void frames_showEachStrokeAsThePenWritesIt() {
        QFETCH(int, position);
        const framefaults::FrameFigures& f = m_frames[static_cast<std::size_t>(position)];
        qInfo("figures %s frames %d knob %.2f tooth %.2f depth %.2f tip %.2f iou %.4f | %s | %s | %s",
              catalogue::characterUtf8(catalogue::entryAt(position)).c_str(), f.frames, f.knob, f.tooth,
              f.toothDepth, f.tipExcess, f.lastIou, qPrintable(f.knobAt), qPrintable(f.toothAt),
              qPrintable(f.tipAt));

        QVERIFY(f.frames > 20);
        QVERIFY2(f.knob <= 1, qPrintable(QString("a knob of %1 px, %2").arg(f.knob).arg(f.knobAt)));
        QVERIFY2(f.tooth <= 1, qPrintable(QString("%1 px ahead of the pen, %2").arg(f.tooth).arg(f.toothAt)));
        QVERIFY2(f.tipExcess <= 2,
                 qPrintable(QString("the tip %1 px wider than the ink, %2").arg(f.tipExcess).arg(f.tipAt)));
        QVERIFY2(f.lastIou >= 0.99, qPrintable(QString("IoU %1").arg(f.lastIou)));
    }

    void numbers_standByTheirOwnStrokeOffTheInk_data() { addRowPerCharacter(); }
    void numbers_standByTheirOwnStrokeOffTheInk() {
        QFETCH(int, position);
        const framefaults::NumberFigures n = framefaults::measureNumbers(characterAt(position));
        qInfo("numbers %s farthest %.1f lead %.1f ink %.1f discs %.1f | %s",
              catalogue::characterUtf8(catalogue::entryAt(position)).c_str(), n.farthest, n.worstLead,
              n.inkGap, n.discGap, qPrintable(n.leadAt));

        QVERIFY2(n.worstLead > 0,
                 qPrintable(QString("%1: another stroke %2 px nearer").arg(n.leadAt).arg(-n.worstLead)));
        QVERIFY2(n.inkGap > 0, qPrintable(QString("a disc %1 px into the ink").arg(-n.inkGap)));
        QVERIFY2(n.discGap > 0, qPrintable(QString("two discs overlap by %1 px").arg(-n.discGap)));
    }

    // The numeral against the disc of the stroke being drawn and of a finished one.
    void numbers_readableOnTheirDiscs() {
        const strokes::Style style;
        QVERIFY2(framefaults::contrast(style.numberText, style.numberCurrent) >= 4.5,
                 qPrintable(QString::number(framefaults::contrast(style.numberText, style.numberCurrent))));
        QVERIFY2(framefaults::contrast(style.numberText, style.numberDone) >= 4.5,
                 qPrintable(QString::number(framefaults::contrast(style.numberText, style.numberDone))));
    }
};

QTEST_MAIN(TestClipsFrames)
#include "tst_clips_frames.moc"
