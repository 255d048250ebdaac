// The clip generator's reading of stroke paths: the SVG path grammar KanjiVG uses, and arc-length sampling.

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include <QTest>

#include "tools/clipgen/SvgPath.h"

// Feeds path strings to parsePathData and checks the cubics that come back, then passes some of
// them through toPolyline to check lengths, points and tangents. Lines and quadratics also come
// out as cubics, so a piece count is the number of drawn segments whatever the command. The
// expected values are worked out by hand from short paths, and no test depends on another.
Q_DECLARE_METATYPE(QPointF)

class TestClipsPathData : public QObject {
    Q_OBJECT

private slots:
    // Every command form ends the pen where SVG says it does.
    void parse_endsWhereTheCommandsLead_data() {
        QTest::addColumn<QString>("d");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<QPointF>("end");
        QTest::newRow("absolute lines") << "M10,10L20,10L20,30" << 2 << QPointF(20, 30);
        QTest::newRow("relative lines") << "m10,10l10,0l0,20" << 2 << QPointF(20, 30);
        QTest::newRow("implicit lineto after moveto") << "M10,10 20,10 20,30" << 2 << QPointF(20, 30);
        // Mixes absolute and relative forms: x goes to 60 and back 2 to 58, y goes to 92.5 and
        // back 2 to 90.5.
        QTest::newRow("horizontal and vertical") << "M54.5,15.5V92.5H60h-2v-2" << 4 << QPointF(58, 90.5);
        QTest::newRow("relative cubic")
            << "M31.01,33c0.88,0.88,2.75,1.82,5.25,1.75" << 1 << QPointF(36.26, 34.75);
        // Twelve numbers after one c make two cubics. The second is relative to the first one's
        // end (3, 3), hence (6, 6).
        QTest::newRow("repeated cubic arguments") << "M0,0c1,1,2,2,3,3,1,1,2,2,3,3" << 2 << QPointF(6, 6);
        // A minus sign also separates numbers, so 6.5-2.02 is two values. The end is 40.5 + 20.63
        // and 31.97 - 16.47.
        QTest::newRow("numbers run together")
            << "M40.5,31.97c6.5-2.02,17.3-9.54,20.63-16.47" << 1 << QPointF(61.13, 15.5);
        // A second dot starts a new number: .5.5 is 0.5 and 0.5.
        QTest::newRow("dots run together") << "M0,0l.5.5" << 1 << QPointF(0.5, 0.5);
        QTest::newRow("exponent") << "M0,0L1e1,-2.5E-1" << 1 << QPointF(10, -0.25);
        QTest::newRow("smooth cubic") << "M0,0C0,10 10,10 10,0S20,-10 20,0" << 2 << QPointF(20, 0);
        QTest::newRow("relative smooth cubic") << "M0,0c0,10,10,10,10,0s10,-10,10,0" << 2 << QPointF(20, 0);
        // Each quadratic becomes one cubic, and T supplies its own control point by reflection.
        QTest::newRow("quadratic and smooth quadratic") << "M0,0Q5,10 10,0T20,0" << 2 << QPointF(20, 0);
        // The curves end at (95, 20) and (96, 34), so z has to add a third piece back to (95, 34).
        QTest::newRow("close path returns to the start")
            << "M95,34c-9,0-9-14,0-14c10,0,9,14,1,14z" << 3 << QPointF(95, 34);
    }
    void parse_endsWhereTheCommandsLead() {
        QFETCH(QString, d);
        QFETCH(int, pieces);
        QFETCH(QPointF, end);

        const std::vector<clipgen::Cubic> cubics = clipgen::parsePathData(d.toStdString());

        // Checked before back() is used, which would be undefined on an empty result.
        QCOMPARE(static_cast<int>(cubics.size()), pieces);
        QVERIFY(std::abs(cubics.back().p1.x() - end.x()) < 1e-9);
        QVERIFY(std::abs(cubics.back().p1.y() - end.y()) < 1e-9);
        for (std::size_t i = 1; i < cubics.size(); ++i)
            QCOMPARE(cubics[i].p0, cubics[i - 1].p1); // one unbroken pen movement
    }

    // S mirrors the previous cubic's second control point; after a non-cubic it starts at the current point.
    void smoothCubic_mirrorsThePreviousControlPoint() {
        const auto afterCubic = clipgen::parsePathData("M0,0C0,10 4,12 10,0S20,-10 20,0");
        const auto afterLine = clipgen::parsePathData("M0,0L10,0S20,-10 20,0");

        // The mirrored point is twice the current point minus the old control point: (2 * 10 - 4,
        // 2 * 0 - 12) = (16, -12).
        QCOMPARE(afterCubic[1].c1, QPointF(16, -12));
        QCOMPARE(afterLine[1].c1, QPointF(10, 0));
    }

    void parse_refusesWhatIsNotOnePenMovement_data() {
        QTest::addColumn<QString>("d");
        QTest::newRow("empty") << "";
        QTest::newRow("no moveto") << "L10,10";
        QTest::newRow("second moveto") << "M0,0L10,0M20,0L30,0";
        QTest::newRow("arc") << "M0,0A5,5 0 0 1 10,0";
        QTest::newRow("missing coordinate") << "M0,0L10";
        // A moveto sets the position but draws nothing, so there is no stroke to return.
        QTest::newRow("moveto only") << "M10,10";
        QTest::newRow("garbage") << "M0,0L10,x";
    }
    // Bad input must end in an exception and not in a partial stroke, even when valid segments
    // come before the error.
    void parse_refusesWhatIsNotOnePenMovement() {
        QFETCH(QString, d);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, clipgen::parsePathData(d.toStdString()));
    }

    void polyline_measuresArcLength() {
        // A straight line and a quarter circle of radius 50 (approximated by one cubic, within 0.03 %).
        const strokes::Polyline line = clipgen::toPolyline(clipgen::parsePathData("M0,0H30V40"));
        const strokes::Polyline arc =
            clipgen::toPolyline(clipgen::parsePathData("M50,0C50,27.614 27.614,50 0,50"));

        QVERIFY(std::abs(line.length() - 70) < 1e-9);
        // A quarter circle of radius 50 is about 78.54 long; 0.03% of that is roughly 0.024,
        // inside the tolerance of 0.05.
        QVERIFY(std::abs(arc.length() - 50 * std::numbers::pi / 2) < 0.05);
        QCOMPARE(line.pointAt(30), QPointF(30, 0));
        // 45 uses up the 30 of the horizontal part and goes 15 down the vertical one.
        QCOMPARE(line.pointAt(45), QPointF(30, 15));
        QCOMPARE(line.pointAt(-5), QPointF(0, 0));    // clamped to the start
        QCOMPARE(line.pointAt(500), QPointF(30, 40)); // and to the end
        QCOMPARE(line.tangentAt(50), QPointF(0, 1));
    }

    // A length of 45 falls inside the second segment, so the last point has to be interpolated at
    // (30, 15) and not taken from a vertex.
    void prefix_endsExactlyAtTheRequestedLength() {
        const strokes::Polyline line = clipgen::toPolyline(clipgen::parsePathData("M0,0H30V40"));

        const std::vector<QPointF> part = line.prefix(45);

        QCOMPARE(part.front(), QPointF(0, 0));
        QCOMPARE(part.back(), QPointF(30, 15));
        for (const QPointF& p : part)
            QVERIFY(p.y() <= 15 + 1e-9); // nothing beyond the pen
    }

    // A self-crossing stroke (as in あ, ぬ, の) is still one line: the crossing point is on it twice.
    void selfCrossingStroke_keepsItsWholeLength() {
        const strokes::Polyline loop = clipgen::toPolyline(clipgen::parsePathData("M0,0L20,20L20,0L0,20"));

        // Two diagonals of about 28.28 each plus the vertical side of 20.
        QVERIFY(std::abs(loop.length() - (2 * std::hypot(20.0, 20.0) + 20)) < 1e-9);
        QVERIFY(loop.distanceTo(QPointF(10, 10)) < 1e-9);
        // The nearest part is the vertical side at x = 20, which is 5 away.
        QVERIFY(std::abs(loop.distanceTo(QPointF(25, 10)) - 5) < 1e-9);
        QCOMPARE(loop.end(), QPointF(0, 20));
    }
};

// QPointF belongs to QtCore, so these tests need no GUI application and no display.
QTEST_GUILESS_MAIN(TestClipsPathData)
#include "tst_clips_pathdata.moc"
