// What the clip generator draws: stroke data with our first-grade digit forms and stroke ends, the stroke
// file made again from KanjiVG and the font, and the frames' layout inside the part of the frame the panel
// shows.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QImage>
#include <QTest>

#include "catalogue/Catalogue.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"
#include "strokes/Timeline.h"
#include "tools/clipgen/CharacterBuilder.h"
#include "tools/clipgen/ClipFrames.h"
#include "tools/clipgen/ClipGenerator.h"
#include "tools/clipgen/StrokeData.h"
#include "tools/clipgen/fit/GlyphFit.h"

namespace {

const std::filesystem::path kKanjivgDir = KT_KANJIVG_DIR;

const strokes::StrokeLibrary& library() {
    return strokes::StrokeLibrary::builtIn();
}

} // namespace

class TestClipsStrokes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(std::filesystem::exists(kKanjivgDir / "dist" / "main"),
                 "KanjiVG package missing: run tools/install-deps test (npm ci in tools/clipgen)");
    }

    void missingPackage_isReportedWithTheInstallStep() {
        try {
            clipgen::loadStrokes("/nonexistent/kanjivg", u'あ');
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QVERIFY2(std::string(e.what()).find("npm ci") != std::string::npos, e.what());
        }
    }

    // Digits in the form taught in first-grade arithmetic: the start and the end of each stroke.
    void digits_haveTheFirstGradeForm_data() {
        QTest::addColumn<int>("digit");
        QTest::addColumn<int>("strokes");
        QTest::addColumn<QPointF>("lastStart");
        QTest::addColumn<QPointF>("lastEnd");
        QTest::newRow("1: one straight line, no flag")
            << 1 << 1 << QPointF(54.5, 15.5) << QPointF(54.5, 92.5);
        QTest::newRow("3: two bowls meeting in a point")
            << 3 << 1 << QPointF(32.23, 28.07) << QPointF(27.5, 79.2);
        QTest::newRow("4: upright from the top, open top") << 4 << 2 << QPointF(70, 16) << QPointF(70, 92.5);
        QTest::newRow("7: one stroke, no tick") << 7 << 1 << QPointF(26.5, 17.5) << QPointF(47.8, 92.6);
        QTest::newRow("8: from the upper right, back to it") << 8 << 1 << QPointF(74, 27) << QPointF(74, 27);
        QTest::newRow("9: loop, then straight down") << 9 << 1 << QPointF(76, 30) << QPointF(72.5, 92.5);
    }
    void digits_haveTheFirstGradeForm() {
        QFETCH(int, digit);
        QFETCH(int, strokes);
        QFETCH(QPointF, lastStart);
        QFETCH(QPointF, lastEnd);

        const auto loaded = clipgen::loadStrokes(kKanjivgDir, static_cast<char16_t>(u'０' + digit));

        QCOMPARE(static_cast<int>(loaded.size()), strokes);
        QCOMPARE(loaded.back().centreLine.start(), lastStart);
        QVERIFY(std::abs(loaded.back().centreLine.end().x() - lastEnd.x()) < 1e-9);
        QVERIFY(std::abs(loaded.back().centreLine.end().y() - lastEnd.y()) < 1e-9);
    }

    // Sweeps come from our table, flicks from the data (a sharp turn back at the end); everything else stops.
    // Voiced forms end their strokes like their plain character.
    void strokeEnds_comeFromTheTableAndTheData_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("stroke");
        QTest::addColumn<int>("kind");
        const int stop = static_cast<int>(strokes::EndKind::Stop);
        const int flick = static_cast<int>(strokes::EndKind::Flick);
        const int sweep = static_cast<int>(strokes::EndKind::Sweep);
        QTest::newRow("あ 3, sweep") << "あ" << 3 << sweep;
        QTest::newRow("か 2, sweep") << "か" << 2 << sweep;
        QTest::newRow("り 2, sweep") << "り" << 2 << sweep;
        QTest::newRow("あ 1, stop") << "あ" << 1 << stop;
        QTest::newRow("ほ 1, flick") << "ほ" << 1 << flick;
        QTest::newRow("ぼ 1, flick as in ほ") << "ぼ" << 1 << flick;
        QTest::newRow("こ 1, flick drawn as a hairpin") << "こ" << 1 << flick;
        QTest::newRow("ぽ 5, the round mark") << "ぽ" << 5 << stop;
        QTest::newRow("ぬ 2, ends in a loop") << "ぬ" << 2 << stop;
        QTest::newRow("る 1, ends in a loop") << "る" << 1 << stop;
    }
    void strokeEnds_comeFromTheTableAndTheData() {
        QFETCH(QString, character);
        QFETCH(int, stroke);
        QFETCH(int, kind);

        const auto loaded = clipgen::loadStrokes(kKanjivgDir, character.at(0).unicode());

        QVERIFY(stroke <= static_cast<int>(loaded.size()));
        QCOMPARE(static_cast<int>(loaded[static_cast<std::size_t>(stroke - 1)].endKind), kind);
        // The stroke file carries the same end.
        QCOMPARE(
            static_cast<int>(library().character(character.at(0).unicode()).stroke(stroke - 1).endKind()),
            kind);
    }

    // The committed stroke file is what the generator makes from KanjiVG and the font: a kana fitted to its
    // glyph, one that needed a hand-made table, and a digit drawn with our own pen.
    void strokeFile_isMadeAgainFromKanjivgAndTheFont_data() {
        QTest::addColumn<QString>("character");
        QTest::newRow("あ") << "あ";
        QTest::newRow("ね, hand-made table") << "ね";
        QTest::newRow("８, our own pen") << "８";
    }
    void strokeFile_isMadeAgainFromKanjivgAndTheFont() {
        QFETCH(QString, character);
        const char16_t c = character.at(0).unicode();
        strokes::StrokeLibrary made, committed;

        made.add(clipgen::buildCharacter(kKanjivgDir, c, clipgen::fit::loadKleeOne(true)));
        committed.add(library().character(c));

        QCOMPARE(made.toBytes(), committed.toBytes());
        QCOMPARE(library().character(c).ownPen(), clipgen::drawnWithOwnPen(c));
    }

    // The panel crops the rightmost 16 columns: nothing but paper may lie there, at any stage of any clip.
    void pictures_leaveTheCroppedColumnsEmpty() {
        for (const catalogue::Entry& e : catalogue::entries()) {
            const strokes::Character& c = library().character(e);
            const strokes::Timeline timeline(c);
            const int last = c.strokeCount() - 1;
            for (double t :
                 {0.0, (timeline.strokeStart(last) + timeline.strokeEnd(last)) / 2, timeline.duration()}) {
                const QImage frame = clipgen::clipFrame(c, timeline, t, library());
                QCOMPARE(frame.size(), QSize(clipgen::kFrameWidth, clipgen::kFrameHeight));
                const QRgb paper = frame.pixel(clipgen::kFrameWidth - 1, 0);
                for (int y = 0; y < frame.height(); ++y) {
                    const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                    for (int x = 1024; x < frame.width(); ++x)
                        if (row[x] != paper)
                            QFAIL(qPrintable(QString("%1 at %2 s: ink at (%3, %4)")
                                                 .arg(QString::fromStdString(std::string(e.key)))
                                                 .arg(t)
                                                 .arg(x)
                                                 .arg(y)));
                }
            }
        }
    }

    // The first picture is the goal alone: no number and no pen yet; the last one has every number.
    void firstPicture_showsNoNumberAndLastShowsThemAll() {
        const strokes::Character& c = library().character(u'き');
        const strokes::Timeline timeline(c);
        const QRgb doneNumber = strokes::Style().numberDone.rgb();
        auto countNumberPixels = [&](const QImage& img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
                n += static_cast<int>(std::count(row, row + img.width(), doneNumber));
            }
            return n;
        };

        const QImage first = clipgen::clipFrame(c, timeline, 0, library());
        const QImage last = clipgen::clipFrame(c, timeline, timeline.duration(), library());

        QCOMPARE(countNumberPixels(first), 0);
        QVERIFY(countNumberPixels(last) > 4 * 800); // four discs of about 1,600 pixels each, less the digits
    }
};

QTEST_MAIN(TestClipsStrokes)
#include "tst_clips_strokes.moc"
