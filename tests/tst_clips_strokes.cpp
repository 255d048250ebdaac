// What the clip generator draws: stroke data with our first-grade digit forms and tapers, the timing of the
// animation, and its layout inside the part of the frame the panel shows.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QImage>
#include <QTest>

#include "catalogue/Catalogue.h"
#include "tools/clipgen/Animation.h"
#include "tools/clipgen/ClipGenerator.h"
#include "tools/clipgen/StrokeData.h"

namespace {

const std::filesystem::path kKanjivgDir = KT_KANJIVG_DIR;

bool tapers(const clipgen::Stroke& s) {
    return s.taperFrom < s.centreLine.length();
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
        QTest::newRow("4: upright from the top, open top") << 4 << 2 << QPointF(70, 16) << QPointF(70, 92.5);
        QTest::newRow("7: one stroke, no tick") << 7 << 1 << QPointF(26.5, 17.5) << QPointF(47.8, 92.6);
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

    // Sweeps from our table and flicks found in the data thin out; loops and plain ends stay round. Voiced
    // forms taper like their plain character.
    void strokeEnds_taperOnlyOnSweepsAndFlicks_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("stroke");
        QTest::addColumn<bool>("tapered");
        QTest::newRow("あ 3, sweep") << "あ" << 3 << true;
        QTest::newRow("あ 1, plain end") << "あ" << 1 << false;
        QTest::newRow("ほ 1, flick") << "ほ" << 1 << true;
        QTest::newRow("ぼ 1, flick as in ほ") << "ぼ" << 1 << true;
        QTest::newRow("こ 1, flick drawn as a hairpin") << "こ" << 1 << true;
        QTest::newRow("ぽ 5, the round mark") << "ぽ" << 5 << false;
        QTest::newRow("ぬ 2, ends in a loop") << "ぬ" << 2 << false;
        QTest::newRow("る 1, ends in a loop") << "る" << 1 << false;
        QTest::newRow("０, closed loop") << "０" << 1 << false;
    }
    void strokeEnds_taperOnlyOnSweepsAndFlicks() {
        QFETCH(QString, character);
        QFETCH(int, stroke);
        QFETCH(bool, tapered);

        const auto strokes = clipgen::loadStrokes(kKanjivgDir, character.at(0).unicode());

        QVERIFY(stroke <= static_cast<int>(strokes.size()));
        QCOMPARE(tapers(strokes[static_cast<std::size_t>(stroke - 1)]), tapered);
    }

    // Every clip: strokes in order, none shorter than 0.35 s, a pause between them, and 3 to 9 s in all.
    void timing_isSteadyForEveryCharacter() {
        for (const catalogue::Entry& e : catalogue::entries()) {
            const clipgen::Animation animation = clipgen::animationFor(kKanjivgDir, e);
            const auto times = animation.strokeTimes();
            const QByteArray name = QByteArray::fromStdString(std::string(e.key));
            QVERIFY2(times.front().first >= 0.3, name);
            for (std::size_t i = 0; i < times.size(); ++i) {
                QVERIFY2(times[i].second - times[i].first >= 0.35 - 1e-9, name);
                if (i > 0)
                    QVERIFY2(times[i].first - times[i - 1].second >= 0.3, name);
            }
            QVERIFY2(animation.duration() >= times.back().second + 1.0,
                     name); // the finished character is held
            QVERIFY2(animation.duration() >= 3.0 && animation.duration() <= 9.0, name);
        }
    }

    // The panel crops the rightmost 16 columns: nothing but paper may lie there, at any stage of any clip.
    void pictures_leaveTheCroppedColumnsEmpty() {
        for (const catalogue::Entry& e : catalogue::entries()) {
            const clipgen::Animation animation = clipgen::animationFor(kKanjivgDir, e);
            const auto times = animation.strokeTimes();
            for (double t : {0.0, (times.back().first + times.back().second) / 2, animation.duration()}) {
                const QImage frame = animation.frameAt(t);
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
        const clipgen::Animation animation =
            clipgen::animationFor(kKanjivgDir, clipgen::entryForKey("KIhira"));
        const QRgb doneNumber = qRgb(0x3E, 0x78, 0xC2);
        auto countNumberPixels = [&](const QImage& img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
                n += static_cast<int>(std::count(row, row + img.width(), doneNumber));
            }
            return n;
        };

        const QImage first = animation.frameAt(0);
        const QImage last = animation.frameAt(animation.duration());

        QCOMPARE(countNumberPixels(first), 0);
        QVERIFY(countNumberPixels(last) > 4 * 800); // four dots of about 1,500 pixels each, less the digits
    }
};

QTEST_GUILESS_MAIN(TestClipsStrokes)
#include "tst_clips_strokes.moc"
