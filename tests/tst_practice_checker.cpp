// The stroke checker and the synthetic attempts it is tuned on: kind to a child's wobbly, slow, misplaced,
// short or long strokes; exact about direction, place and shape. The tables run over every stroke of all 81
// characters.

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QLineF>
#include <QTest>

#include "practice/AttemptGenerator.h"
#include "practice/Curve.h"
#include "practice/StrokeCheck.h"
#include "support/PenPaths.h"

using practice::Distortion;
using practice::Miss;
using practice::Scribble;

// QTest keeps the values of data columns by metatype, so the types passed to addColumn and QFETCH
// below are declared here. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(practice::Distortion)
Q_DECLARE_METATYPE(practice::Scribble)
Q_DECLARE_METATYPE(practice::Miss)
Q_DECLARE_METATYPE(std::vector<QPointF>)

namespace {

// The same points in the opposite order: length and course are unchanged and the two ends swap, so
// a check on the result differs from the original by direction alone. An empty path stays empty.
std::vector<QPointF> reversed(const std::vector<QPointF>& path) {
    return {path.rbegin(), path.rend()};
}

// Evenly spaced points with both ends included: the default 20 points make 19 steps, so a line
// from x 0.2 to 0.8 advances about 0.032 each time. It needs at least 2 points, because with 1 the
// fraction becomes 0/0 and the point is not a number.
std::vector<QPointF> line(QPointF from, QPointF to, int points = 20) {
    std::vector<QPointF> out;
    for (int i = 0; i < points; ++i)
        out.push_back(from + (to - from) * (double(i) / (points - 1)));
    return out;
}

// Leaves out the first point of b, which in the calls here repeats the last point of a, so the
// corner appears once. b must not be empty, since the copy starts one past its beginning; a is
// taken by value and the caller's path is untouched.
std::vector<QPointF> joined(std::vector<QPointF> a, const std::vector<QPointF>& b) {
    a.insert(a.end(), b.begin() + 1, b.end());
    return a;
}

// The rows carry an index rather than the strokes themselves; the test looks the character up
// again with it. The character's name becomes the row name, so a failure says which one it was.
void addCharacterRows() {
    QTest::addColumn<int>("index");
    const auto& all = allPenPaths();
    for (int i = 0; i < static_cast<int>(all.size()); ++i)
        QTest::newRow(all[std::size_t(i)].name.c_str()) << i;
}

// Gives each measured distance beside the tolerance it is held to, so a failed row shows how near
// the verdict was. Each arg() fills the lowest place marker still open, so the calls must keep the
// order of the numbers in the text.
QString describe(const practice::CheckResult& r) {
    const auto& m = r.measures;
    return QString("miss %1: start %2/%3, shape %4/%5 (reversed %6), length x%7, end %8/%9")
        .arg(practice::missName(r.miss))
        .arg(m.startDistance, 0, 'f', 3)
        .arg(m.startTolerance, 0, 'f', 3)
        .arg(m.shapeDistance, 0, 'f', 3)
        .arg(m.shapeTolerance, 0, 'f', 3)
        .arg(m.reversedShapeDistance, 0, 'f', 3)
        .arg(m.lengthRatio, 0, 'f', 2)
        .arg(m.endDistance, 0, 'f', 3)
        .arg(m.endTolerance, 0, 'f', 3);
}

} // namespace

// Works from the inside out: first the curve functions on paths whose answers can be worked out by
// hand, then checkStroke on fixed strokes with one expected reason each, then whole sweeps over
// the characters, and last the generator that supplies the sweeps. A slot ending in _data fills
// the table for the slot of the same name, which runs once for each row.
class TestPracticeChecker : public QObject {
    Q_OBJECT

private slots:
    // A failure here keeps QTest from running the other tests. The sweeps loop over whatever
    // allPenPaths returns, so with an empty or short list they could pass while checking little.
    void initTestCase() { QCOMPARE(static_cast<int>(allPenPaths().size()), 81); }

    // --- The curve arithmetic ---

    void resample_spacesPointsEvenlyAlongTheArc() {
        // An L of two unit sides, 2 long in all: five points lie 0.5 apart along it, and the third
        // lands exactly on the corner. Spacing by straight distance or by input point would miss
        // these places.
        const std::vector<QPointF> corner{{0, 0}, {1, 0}, {1, 1}};

        const std::vector<QPointF> even = practice::resample(corner, 5);

        const std::vector<QPointF> expected{{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}};
        QCOMPARE(even.size(), expected.size());
        // The sizes were compared just before, and QCOMPARE leaves the test on a mismatch, so
        // indexing expected by the size of even stays in range. The margin of 1e-12 only absorbs
        // rounding.
        for (std::size_t i = 0; i < even.size(); ++i)
            QVERIFY2(QLineF(even[i], expected[i]).length() < 1e-12, qPrintable(QString::number(i)));
    }

    // The distance is the shortest leash that lets two walkers go along both point lists without
    // turning back, starting at the two first points and ending at the two last. That is why the
    // reversed line is 1.0 away although it covers the same ground: 0 has to be paired with 1.
    void discreteFrechet_measuresTheLeashBetweenCurves_data() {
        QTest::addColumn<std::vector<QPointF>>("a");
        QTest::addColumn<std::vector<QPointF>>("b");
        QTest::addColumn<double>("distance");
        const auto base = line({0, 0}, {1, 0}, 11);
        QTest::newRow("same curve") << base << base << 0.0;
        QTest::newRow("shifted sideways by 0.1") << base << line({0, 0.1}, {1, 0.1}, 11) << 0.1;
        QTest::newRow("the reverse: a whole length apart") << base << reversed(base) << 1.0;
        // Points 0.1 apart against points 1/6 apart: the one at 0.1 has its nearest partner at
        // 1/6, which is 1/15 away, and no other point is worse off. The measure works on points
        // alone, so uneven sampling costs this much even on the same course.
        QTest::newRow("sampled differently, same course") << base << line({0, 0}, {1, 0}, 7) << 1.0 / 15;
        QTest::newRow("a bump of 0.3 in the middle")
            << base << joined(line({0, 0}, {0.5, 0.3}, 6), line({0.5, 0.3}, {1, 0}, 6)) << 0.3;
    }
    void discreteFrechet_measuresTheLeashBetweenCurves() {
        QFETCH(std::vector<QPointF>, a);
        QFETCH(std::vector<QPointF>, b);
        QFETCH(double, distance);

        // Checked both ways round, because the distance must not depend on which curve is given
        // first.
        QVERIFY(std::abs(practice::discreteFrechet(a, b) - distance) < 1e-9);
        QVERIFY(std::abs(practice::discreteFrechet(b, a) - distance) < 1e-9);
    }

    void looseFrechet_leavesMissingEndsOut_andFindsTheShift() {
        // Both lines have a step of 0.025, so their points can meet exactly: the short one begins
        // at point 6 of the full line and ends at point 34, leaving 6 steps uncovered at either
        // end. The allowance of 8 is enough for that.
        const auto full = line({0, 0}, {1, 0}, 41);
        const auto shortShifted =
            line({0.15, 0.05}, {0.85, 0.05}, 29); // 70 % of it, in its middle, 0.05 lower

        const auto strict = practice::looseFrechet(shortShifted, full, 0, 0);
        const auto loose = practice::looseFrechet(shortShifted, full, 0, 8); // 8 of 40 steps: 20 % each end

        // With no ends left out, the first points must be paired, and (0.15, 0.05) is 0.158 from
        // (0, 0). Once the ends may be skipped, only the sideways shift of 0.05 remains.
        QVERIFY2(strict.distance > 0.15, qPrintable(QString::number(strict.distance)));
        QVERIFY2(std::abs(loose.distance - 0.05) < 1e-9, qPrintable(QString::number(loose.distance)));
        // The offset is what would move the attempt back onto the full line, hence minus 0.05 for
        // an attempt lying 0.05 lower. Along the line it must stay under one step of 0.025.
        QVERIFY(std::abs(loose.offset.y() + 0.05) < 1e-9);
        QVERIFY(std::abs(loose.offset.x()) < 0.02);
    }

    // --- Fixed cases: the reason given for each kind of miss ---

    void missReasons_data() {
        QTest::addColumn<std::vector<QPointF>>("expected");
        QTest::addColumn<std::vector<QPointF>>("attempt");
        QTest::addColumn<Miss>("miss");
        // The bar is 0.6 long, which gives the ratios behind the rows: begun late is 0.55 / 0.6 =
        // 0.92 and passes, running on a little is 0.7 / 0.6 = 1.17 and passes, half of it is 0.5
        // and twice as long is 2.0, both refused for their length.
        const auto bar = line({0.2, 0.5}, {0.8, 0.5});
        // Two voicing ticks as KanjiVG places them beside が (0.07 box apart).
        const auto tick1 = line({0.78, 0.17}, {0.83, 0.27});
        const auto tick2 = line({0.86, 0.14}, {0.91, 0.24});
        QTest::newRow("the stroke itself") << bar << bar << Miss::None;
        QTest::newRow("begun a little late on the stroke")
            << bar << line({0.25, 0.5}, {0.8, 0.5}) << Miss::None;
        QTest::newRow("0.04 too low, a little long") << bar << line({0.2, 0.54}, {0.85, 0.54}) << Miss::None;
        // Backwards also begins 0.6 away from the right start, yet the answer must be Direction:
        // it is the more useful reason, so it has to win over Start. The backwards tick below asks
        // the same of a stroke only 0.11 long.
        QTest::newRow("backwards") << bar << reversed(bar) << Miss::Direction;
        QTest::newRow("right shape, 0.2 too low") << bar << line({0.2, 0.7}, {0.8, 0.7}) << Miss::Start;
        // The bent path is 0.3 + 0.36 = 0.66 long, a ratio of 1.1, and starts in the right place,
        // so neither length nor start can explain the refusal and the shape has to.
        QTest::newRow("starts right, bends down halfway")
            << bar << joined(line({0.2, 0.5}, {0.5, 0.5}), line({0.5, 0.5}, {0.7, 0.8})) << Miss::Shape;
        QTest::newRow("a vertical from the start") << bar << line({0.2, 0.5}, {0.2, 1.0}) << Miss::Shape;
        QTest::newRow("half of it") << bar << line({0.2, 0.5}, {0.5, 0.5}) << Miss::Length;
        QTest::newRow("twice as long") << bar << line({0.2, 0.5}, {1.4, 0.5}) << Miss::Length;
        // The path is 0.52 + 0.13 = 0.65 long and follows the bar for most of its way, but
        // finishes at (0.72, 0.63), about 0.15 from the bar's end. The row after the vertical and
        // length cases thus isolates the end.
        QTest::newRow("right length, turns off at the end")
            << bar << joined(line({0.2, 0.5}, {0.72, 0.5}), line({0.72, 0.5}, {0.72, 0.63})) << Miss::End;
        QTest::newRow("runs on a little past the end") << bar << line({0.2, 0.5}, {0.9, 0.5}) << Miss::None;
        // A tap leaves a single place once repeats are dropped, and the next row leaves nothing at
        // all. Both have no length to compare and must come back as an ordinary refusal.
        QTest::newRow("a tap") << bar << std::vector<QPointF>{{0.2, 0.5}, {0.2, 0.5}} << Miss::Length;
        QTest::newRow("no points") << bar << std::vector<QPointF>{} << Miss::Length;
        QTest::newRow("tick: itself, a pixel off")
            << tick1 << line({0.783, 0.172}, {0.832, 0.27}) << Miss::None;
        // The two ticks have the same slope and length, so only the place tells them apart: their
        // starts are about 0.085 from each other.
        QTest::newRow("tick: the other tick") << tick1 << tick2 << Miss::Start;
        QTest::newRow("tick: backwards") << tick1 << reversed(tick1) << Miss::Direction;
    }
    void missReasons() {
        QFETCH(std::vector<QPointF>, expected);
        QFETCH(std::vector<QPointF>, attempt);
        QFETCH(Miss, miss);

        const auto r = practice::checkStroke(expected, attempt);

        // The reason is compared with QVERIFY2 rather than QCOMPARE so that the message can carry
        // all the measures.
        QVERIFY2(r.miss == miss, qPrintable(describe(r)));
        QCOMPARE(r.accepted, miss == Miss::None);
    }

    // Sends each of the 20 points twice, as a pen resting on the spot would report them. The
    // measures must equal those of the plain line, so repeats may influence neither the length nor
    // the pairing of the curves.
    void attemptPoints_repeatsAreIgnored() {
        const auto bar = line({0.2, 0.5}, {0.8, 0.5});
        std::vector<QPointF> resting;
        for (const QPointF& p : line({0.2, 0.52}, {0.8, 0.52})) {
            resting.push_back(p);
            resting.push_back(p);
        }

        const auto clean = practice::checkStroke(bar, line({0.2, 0.52}, {0.8, 0.52}));
        const auto r = practice::checkStroke(bar, resting);

        QVERIFY(r.accepted);
        QCOMPARE(r.measures.shapeDistance, clean.measures.shapeDistance);
        QCOMPARE(r.measures.lengthRatio, clean.measures.lengthRatio);
    }

    // One broken coordinate anywhere refuses the whole attempt: a line with an infinite point in it was
    // accepted before, its length and shape measured on the rest.
    void attemptPoints_nonFinite_refuseTheAttempt_data() {
        // The positions refer to a line of 20 points, so 0 is the first and 19 the last. The ends
        // get rows of their own because start and end are measured from them, while a bad middle
        // point affects only length and shape.
        QTest::addColumn<int>("at");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("x infinite, middle") << 10 << inf << 0.5;
        QTest::newRow("y minus infinite, first") << 0 << 0.3 << -inf;
        QTest::newRow("x not a number, last") << 19 << nan << 0.5;
        QTest::newRow("both not a number, middle") << 7 << nan << nan;
    }
    void attemptPoints_nonFinite_refuseTheAttempt() {
        QFETCH(int, at);
        QFETCH(double, x);
        QFETCH(double, y);
        const auto bar = line({0.2, 0.5}, {0.8, 0.5});
        auto attempt = bar;
        attempt[std::size_t(at)] = QPointF(x, y);

        const auto r = practice::checkStroke(bar, attempt);

        QVERIFY(!r.accepted);
        QCOMPARE(r.miss, Miss::NotFinite);
        QVERIFY(practice::checkStroke(bar, bar).accepted); // the line itself without the bad point
    }

    // The same line with the same 1-pixel jitter on 30 % of its points, reported by a coarse or a very fine
    // device: its length, and so the verdict, must not depend on the number of points (the raw arc length
    // grows with every jittered point, and had the 3,000-point line refused as too long).
    void jitteredLine_sameVerdictAtAnySamplingRate_data() {
        QTest::addColumn<int>("points");
        QTest::newRow("100 points") << 100;
        QTest::newRow("1,000 points") << 1000;
        QTest::newRow("3,000 points") << 3000;
        QTest::newRow("10,000 points") << 10000;
    }
    void jitteredLine_sameVerdictAtAnySamplingRate() {
        QFETCH(int, points);
        const auto bar = line({0.2, 0.5}, {0.8, 0.5});
        // A fixed seed, so a failing row fails again with the same jitter.
        std::mt19937 engine(42);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<QPointF> attempt = line({0.2, 0.5}, {0.8, 0.5}, points);
        // One pixel of a box 360 pixels wide, about 0.0028. The jitter goes across the line only,
        // so the points keep their order along it.
        const double pixel = 1.0 / 360;
        for (QPointF& p : attempt)
            if (unit(engine) < 0.3)
                p += QPointF(0, unit(engine) < 0.5 ? -pixel : pixel);

        const auto r = practice::checkStroke(bar, attempt);

        QVERIFY2(r.accepted, qPrintable(describe(r)));
        // The reference is exactly as long as the clean line, so the ratio should be near 1 at
        // each rate; 3 % of 0.6 is about 6 pixels.
        QVERIFY2(std::abs(r.measures.lengthRatio - 1) < 0.03, qPrintable(describe(r)));
    }

    // Each step goes 0.001 along and 0.002 up or down, 0.00224 in all, so 1,000 steps add up to
    // about 2.24 over a span of 1. The zig-zag is far lower than the step of 0.015 and should
    // vanish from the steady length.
    void steadyLength_ignoresJitterFinerThanItsStep() {
        std::vector<QPointF> zigzag;
        for (int i = 0; i <= 1000; ++i)
            zigzag.emplace_back(i * 0.001, i % 2 ? 0.002 : 0.0);

        QVERIFY(practice::pathLength(zigzag) > 2.0);           // the raw arc length: twice the span
        QVERIFY(practice::steadyLength(zigzag, 0.015) < 1.01); // the span, not the zig-zag
        QVERIFY(practice::steadyLength(zigzag, 0.015) > 0.99);
    }

    // --- Over all 81 characters ---

    void everyStroke_ownPenPath_isAccepted_data() { addCharacterRows(); }
    // The strictest tolerances still have to admit a perfect copy, however short or curled the
    // stroke is.
    void everyStroke_ownPenPath_isAccepted() {
        QFETCH(int, index);
        const auto& c = allPenPaths()[std::size_t(index)];

        for (std::size_t s = 0; s < c.strokes.size(); ++s) {
            const auto r = practice::checkStroke(c.strokes[s], c.strokes[s]);
            QVERIFY2(r.accepted, qPrintable(QString("stroke %1: %2").arg(s + 1).arg(describe(r))));
            // QCOMPARE's tolerance for doubles is relative, so against 0.0 nothing but an exact
            // zero passes.
            QCOMPARE(r.measures.startDistance, 0.0);
        }
    }

    void everyStroke_reversed_isRefusedForItsDirection_data() { addCharacterRows(); }
    // Asks for the reason as well as the refusal: the reversed stroke may also start in the wrong
    // place, and Direction must still be the one reported.
    void everyStroke_reversed_isRefusedForItsDirection() {
        QFETCH(int, index);
        const auto& c = allPenPaths()[std::size_t(index)];

        for (std::size_t s = 0; s < c.strokes.size(); ++s) {
            const auto r = practice::checkStroke(c.strokes[s], reversed(c.strokes[s]));
            QVERIFY2(r.miss == Miss::Direction,
                     qPrintable(QString("stroke %1: %2").arg(s + 1).arg(describe(r))));
        }
    }

    // A child's wobbly stroke drawn backwards is refused too, whatever the reason given; on a stroke only a
    // few pixels long the wobble can outweigh the stroke itself, so a few may pass (they are listed).
    void childLikeAttempts_reversed_areRefusedAtLeast99Percent() {
        int refused = 0, total = 0;
        const auto& all = allPenPaths();
        for (std::size_t c = 0; c < all.size(); ++c) {
            for (std::size_t s = 0; s < all[c].strokes.size(); ++s) {
                // One generator per stroke, seeded from its character and number, so a change to
                // one stroke leaves the attempts for the others as they were. The seeds differ
                // within this test as long as a character has fewer than 100 strokes.
                practice::AttemptGenerator generator(1000 + c * 100 + s);
                // total advances in the loop header together with k, so accepted and refused
                // attempts alike are counted.
                for (int k = 0; k < 5; ++k, ++total) {
                    const auto attempt = reversed(generator.attempt(all[c].strokes[s], Distortion::Child));
                    const auto r = practice::checkStroke(all[c].strokes[s], attempt);
                    refused += !r.accepted;
                    if (r.accepted)
                        qInfo("%s stroke %zu (%.3f box long), reversed attempt %d passes: %s",
                              all[c].name.c_str(), s + 1, practice::pathLength(all[c].strokes[s]), k,
                              qPrintable(describe(r)));
                }
            }
        }

        qInfo("%d of %d refused (%.2f %%)", refused, total, 100.0 * refused / total);
        QVERIFY(refused >= 0.99 * total);
    }

    // One row per distortion, so a kind the checker treats badly cannot hide behind the good rates
    // of the others.
    void syntheticAttempts_areAcceptedAtLeast95Percent_data() {
        QTest::addColumn<Distortion>("kind");
        for (const Distortion kind : practice::allDistortions())
            QTest::newRow(practice::distortionName(kind)) << kind;
    }
    void syntheticAttempts_areAcceptedAtLeast95Percent() {
        QFETCH(Distortion, kind);
        constexpr int kPerStroke = 10;
        int accepted = 0, total = 0;
        std::map<Miss, int> misses;
        const auto& all = allPenPaths();

        for (std::size_t c = 0; c < all.size(); ++c) {
            for (std::size_t s = 0; s < all[c].strokes.size(); ++s) {
                practice::AttemptGenerator generator(c * 100 + s);
                for (int k = 0; k < kPerStroke; ++k, ++total) {
                    const auto r =
                        practice::checkStroke(all[c].strokes[s], generator.attempt(all[c].strokes[s], kind));
                    accepted += r.accepted;
                    ++misses[r.miss];
                }
            }
        }

        // The cast avoids integer division. Without any strokes the rate would be 0/0, which is
        // not at least 0.95, so an empty run fails.
        const double rate = double(accepted) / total;
        qInfo("%s: %d of %d accepted (%.2f %%); missed for direction %d, start %d, shape %d, length %d",
              practice::distortionName(kind), accepted, total, 100 * rate, misses[Miss::Direction],
              misses[Miss::Start], misses[Miss::Shape], misses[Miss::Length]);
        QVERIFY2(rate >= 0.95, qPrintable(QString::number(100 * rate) + " %"));
    }

    // The character's other strokes offered in place of the one asked for: at least 98 % refused. The pairs
    // that pass are listed, for they are alike.
    void otherStrokesOfTheCharacter_areRefusedAtLeast98Percent() {
        // Pairs are ordered: a character of three strokes gives six, one of a single stroke gives
        // none. Both orders count because the stroke asked for and the stroke offered play
        // different parts in the check.
        int refused = 0, pairs = 0;
        for (const auto& c : allPenPaths()) {
            for (std::size_t want = 0; want < c.strokes.size(); ++want) {
                for (std::size_t got = 0; got < c.strokes.size(); ++got) {
                    if (got == want)
                        continue;
                    const auto r = practice::checkStroke(c.strokes[want], c.strokes[got]);
                    ++pairs;
                    refused += !r.accepted;
                    if (r.accepted)
                        qInfo("%s: stroke %zu passes for stroke %zu (%s)", c.name.c_str(), got + 1, want + 1,
                              qPrintable(describe(r)));
                }
            }
        }

        qInfo("%d of %d pairs refused (%.2f %%)", refused, pairs, 100.0 * refused / pairs);
        // Without this floor an empty run would pass, since 0 is at least 98 % of 0. With 500
        // pairs, 10 may be accepted.
        QVERIFY(pairs > 500);
        QVERIFY(refused >= 0.98 * pairs);
    }

    void scribbles_areRefused_data() {
        QTest::addColumn<Scribble>("kind");
        for (const Scribble kind : practice::allScribbles())
            QTest::newRow(practice::scribbleName(kind)) << kind;
    }
    // No percentage here: a single accepted scribble fails the row. QVERIFY2 leaves at that point,
    // so the message names the first one only, with its character, stroke and number.
    void scribbles_areRefused() {
        QFETCH(Scribble, kind);
        const auto& all = allPenPaths();

        for (std::size_t c = 0; c < all.size(); ++c) {
            for (std::size_t s = 0; s < all[c].strokes.size(); ++s) {
                practice::AttemptGenerator generator(7 + c * 100 + s);
                for (int k = 0; k < 5; ++k) {
                    const auto r =
                        practice::checkStroke(all[c].strokes[s], generator.scribble(all[c].strokes[s], kind));
                    QVERIFY2(!r.accepted, qPrintable(QString("%1 stroke %2, scribble %3: %4")
                                                         .arg(QString::fromStdString(all[c].name))
                                                         .arg(s + 1)
                                                         .arg(k)
                                                         .arg(describe(r))));
                }
            }
        }
    }

    // --- The generator ---

    void generator_sameSeedGivesTheSameAttempts_otherSeedsOthers() {
        const auto& stroke = allPenPaths()[0].strokes[2]; // あ 3: a long loop

        // a and b share a seed and c has another. The first attempts of all three are compared
        // before a is asked again, since each attempt moves its generator on and a second one
        // would no longer match b's first.
        practice::AttemptGenerator a(42), b(42), c(43);
        const auto first = a.attempt(stroke, Distortion::Child);

        QCOMPARE(b.attempt(stroke, Distortion::Child), first);
        QVERIFY(c.attempt(stroke, Distortion::Child) != first);
        QVERIFY(a.attempt(stroke, Distortion::Child) != first); // the next attempt is another one
    }

    void generator_attemptsLieOnWholePixelsOfThePanelsBox() {
        practice::AttemptGenerator generator(5);
        for (const Distortion kind : practice::allDistortions()) {
            for (const QPointF& p : generator.attempt(allPenPaths()[1].strokes[0], kind)) {
                // Scaled by 360 a coordinate must be whole: 0.2 gives 72 and passes, while 0.2014
                // gives about 72.5 and fails. The margin only covers the rounding of dividing by
                // 360 and multiplying back.
                QVERIFY(std::abs(p.x() * 360 - std::round(p.x() * 360)) < 1e-6);
                QVERIFY(std::abs(p.y() * 360 - std::round(p.y() * 360)) < 1e-6);
            }
        }
    }

    void generator_distortsAsAskedAndNoMore_data() {
        QTest::addColumn<Distortion>("kind");
        QTest::addColumn<double>("lowestRatio");
        QTest::addColumn<double>("highestRatio");
        // Bounds on the length relative to the plain line. Rounding to whole pixels can change 0.6
        // by about half a percent per pixel, so they are a little wider than the distortion: a
        // fifth missing is 0.80 but 0.78 is allowed, and a line that loses nothing may reach 1.01.
        QTest::newRow("overshoot: longer") << Distortion::Overshoot << 1.03 << 1.22;
        QTest::newRow("undershoot: shorter") << Distortion::Undershoot << 0.78 << 0.97;
        QTest::newRow("dropped ends: up to a fifth missing") << Distortion::DroppedEnds << 0.78 << 1.01;
    }
    void generator_distortsAsAskedAndNoMore() {
        QFETCH(Distortion, kind);
        QFETCH(double, lowestRatio);
        QFETCH(double, highestRatio);
        const auto stroke = line({0.2, 0.5}, {0.8, 0.5});
        practice::AttemptGenerator generator(9);

        for (int k = 0; k < 50; ++k) {
            // 0.6 is the length of the straight stroke above, so the two must be changed together.
            // An overshoot of 1.03 to 1.22 means a path between 0.618 and 0.732 long.
            const double ratio = practice::pathLength(generator.attempt(stroke, kind)) / 0.6;
            QVERIFY2(ratio >= lowestRatio && ratio <= highestRatio, qPrintable(QString::number(ratio)));
        }
    }
};

// Runs without a GUI application object, so no display is needed; the tests handle only points and
// numbers.
QTEST_GUILESS_MAIN(TestPracticeChecker)
#include "tst_practice_checker.moc"
