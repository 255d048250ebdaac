// Writing from memory (かいてみる): endings judged from the pen's motion, the child's placement of the
// character, feedback that names what was wrong, and the round's marks. Fixed fixtures show each rule; the
// tables over the stroke library hold the tuned figures (bench_writing prints them in full).

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <QLineF>
#include <QTest>

#include "practice/AttemptGenerator.h"
#include "practice/Curve.h"
#include "practice/Ending.h"
#include "practice/Placement.h"
#include "practice/Session.h"
#include "practice/WritingCheck.h"
#include "practice/WritingSession.h"
#include "support/PenPaths.h"

using practice::EndingFault;
using practice::EndKind;
using practice::Fault;
using practice::PenSample;
using Mark = practice::WritingSession::Mark;
using Outcome = practice::Session::Outcome;

// Lets the columns of the test tables carry these types inside a QVariant, between addColumn and
// QFETCH.
Q_DECLARE_METATYPE(practice::EndKind)
Q_DECLARE_METATYPE(practice::EndingFault)
Q_DECLARE_METATYPE(std::vector<practice::PenSample>)

namespace {

constexpr double kPixel = 1.0 / 360;

// Both ends are included, so 30 points make 29 equal steps; a bar from 0.2 to 0.8 advances about
// 0.0207 per point. `points` must be at least 2, since the step divides by points - 1.
std::vector<QPointF> line(QPointF from, QPointF to, int points = 30) {
    std::vector<QPointF> out;
    for (int i = 0; i < points; ++i)
        out.push_back(from + (to - from) * (double(i) / (points - 1)));
    return out;
}

// A hand along `path`, one event every 8 ms at `speed` box per second; `endSpeed` the share of it kept
// over the last fifth; then `restMs` still before the lift. `pressure` per point (or none).
std::vector<PenSample> hand(const std::vector<QPointF>& path, double endSpeed, double restMs,
                            double endPressure = -1) {
    // One sample per point of the path, timed by the distance walked, so widely spaced points lie
    // further apart in time. The path needs at least one point and a length above zero, because
    // the share walked is divided by the total.
    std::vector<PenSample> out;
    // The full length is summed before any sample is made; without it the loop could not tell
    // where the last fifth begins.
    double ms = 0, walked = 0, total = 0;
    for (std::size_t i = 1; i < path.size(); ++i)
        total += QLineF(path[i - 1], path[i]).length();
    // A fixed pace of one box per second: a step of 0.0207 takes about 20.7 ms, and about 207 ms
    // at an `endSpeed` of 0.1.
    const double speed = 1.0 / 1000; // box per ms
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) {
            const double d = QLineF(path[i - 1], path[i]).length();
            walked += d;
            // `walked` already holds the present step, so the step that crosses four fifths is
            // slowed as a whole. On a bar of 29 steps that is step 24, which leaves six slow ones.
            const double share = walked > 0.8 * total ? endSpeed : 1.0;
            ms += d / (speed * share);
        }
        const double along = walked / total;
        // Pressure stays at 0.7 up to four fifths, then runs in a straight line to `endPressure`
        // at the last point. With 0.18, nine tenths of the way along gives 0.7 - 0.52 * 0.5 =
        // 0.44. A negative `endPressure` marks every sample as -1, no pressure known.
        const double pressure =
            endPressure < 0 ? -1 : (along < 0.8 ? 0.7 : 0.7 + (endPressure - 0.7) * (along - 0.8) / 0.2);
        out.push_back({path[i], ms, pressure});
    }
    // The lift repeats the last point and its pressure. Even with no rest asked for it comes 4 ms
    // later, so the last two samples do not share a time.
    out.push_back({path.back(), ms + std::max(restMs, 4.0), out.back().pressure});
    return out;
}

// The bar with a hook of `share` of its length turning `degrees` at its end.
std::vector<QPointF> hooked(const std::vector<QPointF>& bar, double share, double degrees) {
    // The bar needs two points or more, the last two apart from each other: their difference,
    // divided by its length, is the heading the hook turns away from.
    std::vector<QPointF> out = bar;
    const QPointF heading =
        (bar.back() - bar[bar.size() - 2]) / QLineF(bar[bar.size() - 2], bar.back()).length();
    const double a = degrees * std::numbers::pi / 180;
    // Plain rotation of the unit heading. With y growing downwards, a bar running right and turned
    // by 130 degrees gets (-0.64, 0.77), so the hook points down and back to the left.
    const QPointF turn(heading.x() * std::cos(a) - heading.y() * std::sin(a),
                       heading.x() * std::sin(a) + heading.y() * std::cos(a));
    // The share is of the straight distance between the two ends, not of the length along the
    // path. For the 0.6 bar, 0.06 gives a hook of 0.036, laid down in eight steps of 0.0045.
    const double length = QLineF(bar.front(), bar.back()).length() * share;
    for (int i = 1; i <= 8; ++i)
        out.push_back(bar.back() + turn * (length * i / 8));
    return out;
}

// Every time is 0 and every pressure -1, and no lift sample is added, so only the shape is left to
// judge an ending by.
std::vector<PenSample> untimed(const std::vector<QPointF>& path) {
    std::vector<PenSample> out;
    for (const QPointF& p : path)
        out.push_back({p, 0, -1});
    return out;
}

// The stroke drawn on its centre-line, ended as `ending` is: a flick with a hook of its own.
std::vector<PenSample> exact(const std::vector<QPointF>& path, EndKind ending) {
    // A sweep keeps full speed and lifts without a rest; a flick does the same over a path
    // lengthened by a hook. A stop leaves the switch for the last return, slowing to a tenth and
    // resting 150 ms.
    switch (ending) {
    case EndKind::Sweep:
        return hand(path, 1.0, 0);
    case EndKind::Flick:
        return hand(hooked(path, 0.08, 130), 1.0, 0);
    case EndKind::Stop:
        break;
    }
    return hand(path, 0.1, 150);
}

// The library's ending numbers are cast straight to EndKind, so the two numberings must agree, and
// endKinds needs an entry for each stroke.
std::vector<practice::ModelStroke> modelOf(const CharacterPaths& c) {
    std::vector<practice::ModelStroke> model;
    for (std::size_t s = 0; s < c.strokes.size(); ++s)
        model.push_back({c.strokes[s], static_cast<EndKind>(c.endKinds[s])});
    return model;
}

// Looks the character up by name. An unknown name aborts the whole test program through qFatal, so
// a misspelt row cannot pass unnoticed.
const CharacterPaths& character(const char* name) {
    for (const auto& c : allPenPaths())
        if (c.name == name)
            return c;
    qFatal("no character %s", name);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in `_data` fills the table for the
// slot it is named after. The class has no fields: each test builds its own model, round and
// generator, so the tests do not depend on their order.
class TestPracticeWriting : public QObject {
    Q_OBJECT

private slots:
    // --- Endings from the pen's motion ---

    void ending_judgedFromMotion_data() {
        // Values are streamed into a row in the order of these columns, and QFETCH finds them by
        // the same names and types; a change here has to be made in the rows and in the test
        // together.
        QTest::addColumn<std::vector<PenSample>>("attempt");
        QTest::addColumn<EndKind>("taught");
        QTest::addColumn<EndKind>("drawn");
        QTest::addColumn<EndingFault>("fault");
        const auto bar = line({0.2, 0.5}, {0.8, 0.5});
        QTest::newRow("stop: slows and rests 150 ms")
            << hand(bar, 0.1, 150) << EndKind::Stop << EndKind::Stop << EndingFault::None;
        QTest::newRow("stop drawn as a sweep: lifted at full speed")
            << hand(bar, 1.0, 0) << EndKind::Stop << EndKind::Sweep << EndingFault::StopAsSweep;
        // Read with the next row: there the pen keeps more of its speed, 0.5 against 0.4, yet
        // counts as stopped, because it rests 60 ms before the lift.
        QTest::newRow("sweep: lifted at 40 % of its speed")
            << hand(bar, 0.4, 0) << EndKind::Sweep << EndKind::Sweep << EndingFault::None;
        QTest::newRow("sweep stopped: rests 60 ms before the lift")
            << hand(bar, 0.5, 60) << EndKind::Sweep << EndKind::Stop << EndingFault::SweepAsStop;
        // This row and the next slow down equally, to 0.18. What sets them apart is the pressure,
        // which falls to 0.18 / 0.7, about a quarter, here and stays at 0.7 there, and the rest of
        // 120 ms there.
        QTest::newRow("sweep by a pen: slowing, pressure thinning to a quarter")
            << hand(bar, 0.18, 0, 0.18) << EndKind::Sweep << EndKind::Sweep << EndingFault::None;
        QTest::newRow("stop by a pen: slowing the same, pressure kept, resting")
            << hand(bar, 0.18, 120, 0.7) << EndKind::Stop << EndKind::Stop << EndingFault::None;
        QTest::newRow("flick: a hook of 6 % turning 130 degrees")
            << hand(hooked(bar, 0.06, 130), 1.0, 0) << EndKind::Flick << EndKind::Flick << EndingFault::None;
        QTest::newRow("flick left out: the bar stopped")
            << hand(bar, 0.1, 150) << EndKind::Flick << EndKind::Stop << EndingFault::FlickMissing;
        QTest::newRow("hook added to a stop") << hand(hooked(bar, 0.08, 120), 1.0, 0) << EndKind::Stop
                                              << EndKind::Flick << EndingFault::FlickAdded;
        // The hook is as long as the one accepted as a flick above, 6 % of the bar, so it is the
        // smaller turn that keeps this a stop.
        QTest::newRow("a turn of 30 degrees is no hook")
            << hand(hooked(bar, 0.06, 30), 0.1, 150) << EndKind::Stop << EndKind::Stop << EndingFault::None;
        // The three untimed rows draw the very same bar. Between stop and sweep the taught ending
        // is given the benefit of the doubt, while a missing hook shows in the shape and is still
        // reported.
        QTest::newRow("no times: a stop passes as a stop")
            << untimed(bar) << EndKind::Stop << EndKind::Stop << EndingFault::None;
        QTest::newRow("no times: a sweep passes as a sweep")
            << untimed(bar) << EndKind::Sweep << EndKind::Sweep << EndingFault::None;
        QTest::newRow("no times: a missing hook is still seen")
            << untimed(bar) << EndKind::Flick << EndKind::Stop << EndingFault::FlickMissing;
    }
    // The course given to judgeEnding has to be the same bar the rows were drawn from, since a
    // hook is judged against the stroke's own course.
    void ending_judgedFromMotion() {
        QFETCH(std::vector<PenSample>, attempt);
        QFETCH(EndKind, taught);
        QFETCH(EndKind, drawn);
        QFETCH(EndingFault, fault);
        const auto bar = line({0.2, 0.5}, {0.8, 0.5});

        const auto j = practice::judgeEnding(attempt, bar, taught);

        // Gathered before the check so that a failing row prints what was measured, which tells
        // whether a threshold or the measuring itself has moved.
        const QString measures = QString("drawn %1: speed %2 rest %3 pressure %4 turn %5 share %6")
                                     .arg(practice::endKindName(j.drawn))
                                     .arg(j.measures.endSpeedShare)
                                     .arg(j.measures.restMs)
                                     .arg(j.measures.pressureShare)
                                     .arg(j.measures.hookTurn)
                                     .arg(j.measures.hookShare);
        // QVERIFY2 leaves the test when it fails, so the fault is compared only once the ending
        // was recognised as expected.
        QVERIFY2(j.drawn == drawn, qPrintable(measures));
        QCOMPARE(j.fault, fault);
    }

    // A loop or a bend at the end of the stroke is its course, not a flick: the hand following it is judged
    // by its motion alone.
    void ending_curvingEndFollowed_isNoHook() {
        // Starts with 41 points straight down, from (0.5, 0.2) to (0.5, 0.7).
        std::vector<QPointF> hookedLine; // down, then bending round to the left over its last fifth
        for (int i = 0; i <= 40; ++i)
            hookedLine.emplace_back(0.5, 0.2 + 0.5 * i / 40);
        // A quarter circle of radius 0.1 around (0.4, 0.7). It carries on smoothly from the line,
        // as angle 0 would be the line's last point, and ends at (0.4, 0.8), having turned by 90
        // degrees.
        for (int i = 1; i <= 20; ++i) {
            const double a = std::numbers::pi / 2 * i / 20;
            hookedLine.emplace_back(0.4 + 0.1 * std::cos(a), 0.7 + 0.1 * std::sin(a));
        }

        const auto stop = practice::judgeEnding(hand(hookedLine, 0.1, 150), hookedLine, EndKind::Stop);
        QCOMPARE(stop.drawn, EndKind::Stop);
        // The path itself turns by 90 degrees, so a value under 30 shows that the turn is measured
        // against the taught course and not against the straight part before it.
        QVERIFY2(stop.measures.hookTurn < 30, qPrintable(QString::number(stop.measures.hookTurn)));
        // The same stroke run on straight down instead of bending: it leaves the course sharply.
        auto straight = std::vector<QPointF>(hookedLine.begin(), hookedLine.begin() + 41);
        // Each step goes right and up, (0.006, -0.004), about 124 degrees away from the downward
        // heading. Ten steps make a tail of about 0.07 ending at (0.56, 0.66).
        for (int i = 1; i <= 10; ++i)
            straight.emplace_back(0.5 + 0.006 * i, 0.7 - 0.004 * i);
        // The course is still the bending stroke, so allowing for its bend must not hide a tail
        // that turns the other way.
        QCOMPARE(practice::judgeEnding(hand(straight, 1.0, 0), hookedLine, EndKind::Stop).drawn,
                 EndKind::Flick);
    }

    // The mapping alone, with no motion involved. A taught flick gives FlickMissing whether a stop
    // or a sweep was drawn, and a hook on either of those gives FlickAdded.
    void endingFault_namesTheMistake_data() {
        QTest::addColumn<EndKind>("taught");
        QTest::addColumn<EndKind>("drawn");
        QTest::addColumn<EndingFault>("fault");
        QTest::newRow("sweep as stop") << EndKind::Sweep << EndKind::Stop << EndingFault::SweepAsStop;
        QTest::newRow("stop as sweep") << EndKind::Stop << EndKind::Sweep << EndingFault::StopAsSweep;
        QTest::newRow("flick as stop") << EndKind::Flick << EndKind::Stop << EndingFault::FlickMissing;
        QTest::newRow("flick as sweep") << EndKind::Flick << EndKind::Sweep << EndingFault::FlickMissing;
        QTest::newRow("stop with a hook") << EndKind::Stop << EndKind::Flick << EndingFault::FlickAdded;
        QTest::newRow("sweep with a hook") << EndKind::Sweep << EndKind::Flick << EndingFault::FlickAdded;
        QTest::newRow("as taught") << EndKind::Flick << EndKind::Flick << EndingFault::None;
    }
    void endingFault_namesTheMistake() {
        QFETCH(EndKind, taught);
        QFETCH(EndKind, drawn);
        QFETCH(EndingFault, fault);
        QCOMPARE(practice::endingFault(taught, drawn), fault);
    }

    // --- Placement ---

    void placement_recoversScaleAndShift_data() {
        // `scale` and `shift` are the placement put in and also the answer expected back; the last
        // row checks that a character written like the model is left where it is.
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("shift");
        QTest::newRow("small, up and left") << 0.7 << QPointF(-0.1, -0.08);
        QTest::newRow("large, down") << 1.2 << QPointF(0.0, 0.12);
        QTest::newRow("as the model") << 1.0 << QPointF(0, 0);
    }
    // Goes there and back: two strokes are mapped through a known placement, and the fit has to
    // find that placement from the pairs of model and drawn stroke.
    void placement_recoversScaleAndShift() {
        QFETCH(double, scale);
        QFETCH(QPointF, shift);
        const practice::Placement truth{scale, shift};
        const auto& a = character("あ");
        std::vector<std::vector<QPointF>> drawn;
        std::vector<practice::StrokePair> pairs;
        for (int k = 0; k < 2; ++k)
            drawn.push_back(truth.map(a.strokes[std::size_t(k)]));
        // The third value of a pair is the stroke's index in the model, counted from 0.
        for (int k = 0; k < 2; ++k)
            pairs.push_back({a.strokes[std::size_t(k)], drawn[std::size_t(k)], k});

        const auto fit = practice::fitPlacement(pairs);

        // Scale may be off by 0.01 and the shift by 0.005 of the box; the strokes are exact
        // copies, so there is no wobble of the hand to allow for.
        QVERIFY2(std::abs(fit.scale - scale) < 0.01, qPrintable(QString::number(fit.scale)));
        QVERIFY(QLineF(fit.shift, shift).length() < 0.005);
    }

    // A winding stroke drawn a little long and begun a little late: paired by their share of the length,
    // its points lie on different legs of the zig-zag, which alone would shrink the fit far below the
    // child's size.
    void placement_windingStrokeDrawnLong_keepsItsSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("scale");
        QTest::newRow("そ, large") << "そ" << 1.1;
        QTest::newRow("そ, small") << "そ" << 0.75;
        QTest::newRow("て") << "て" << 0.9;
    }
    void placement_windingStrokeDrawnLong_keepsItsSize() {
        QFETCH(QString, name);
        QFETCH(double, scale);
        const practice::Placement truth{scale, QPointF(0.04, -0.03)};
        // Asking for 60 points gives the changes below a known size: four points dropped at the
        // start are about 7 % of the length, nine added at the end about 15 %.
        const auto path = practice::resample(character(name.toUtf8().constData()).strokes[0], 60);
        std::vector<QPointF> drawn = truth.map(std::span(path).subspan(4)); // begun late
        // Taken after the mapping, so the added steps already have the child's size and go
        // straight on from the last one.
        const QPointF heading = drawn.back() - drawn[drawn.size() - 2];
        for (int i = 1; i <= 9; ++i) // run on past the end
            drawn.push_back(drawn.back() + heading);
        const practice::StrokePair pair{path, drawn, 0};

        const auto fit = practice::fitPlacement(std::span(&pair, 1));

        // A tenth of the true scale is allowed, so 1.1 may come back as anything between 0.99 and
        // 1.21. The bound is looser than for exact copies because the drawn stroke really is
        // longer.
        QVERIFY2(std::abs(fit.scale - scale) < 0.1 * scale, qPrintable(QString::number(fit.scale)));
    }

    // Three times the model's size and 0.6 to the side is more than a fit may answer. The result
    // has to stop at the limits without falling back to the model's own size, which the upper
    // bound alone would let pass.
    void placement_isKeptWithinItsLimits() {
        const auto bar = line({0.2, 0.5}, {0.8, 0.5});
        const practice::Placement far{3.0, QPointF(0.6, 0)};
        const auto drawn = far.map(bar);
        const practice::StrokePair pair{bar, drawn, 0};

        const auto fit = practice::fitPlacement(std::span(&pair, 1));

        QVERIFY(fit.scale <= practice::PlacementLimits{}.largest);
        QVERIFY(fit.scale > 1.2); // as large as it may be, not given up
        // The small allowance is for rounding, as a shift cut back to the limit can come out a
        // hair longer.
        QVERIFY(std::hypot(fit.shift.x(), fit.shift.y()) <= practice::PlacementLimits{}.farthest + 1e-9);
    }

    // --- Judging a written stroke ---

    // The whole character written small and off-centre is right; its second stroke drawn where the model
    // has it (not where the child's first stroke says it goes) is off by the child's own placement.
    void writtenSmallAndOffCentre_isRight_butTheModelsPlaceIsNot() {
        // The round learns the child's placement from the strokes submitted so far. Before the
        // second one, the same stroke at the model's place is judged on the side through
        // judgeWrittenStroke, which is not given the round and so leaves its count and placement
        // alone.
        const auto model = modelOf(character("あ"));
        const practice::Placement child{0.75, QPointF(-0.12, 0.09)};
        practice::WritingSession round(model);
        for (int k = 0; k < 3; ++k) {
            if (k == 1) {
                // The only stroke already there is the first, small and off-centre, so the place
                // expected for the second follows the child's writing and a start at the model's
                // place is too far off.
                const auto atModel = practice::judgeWrittenStroke(
                    model, 1, std::vector<practice::StrokePair>{{model[0].path, child.map(model[0].path), 0}},
                    exact(model[1].path, model[1].end));
                QVERIFY(!atModel.accepted);
                QCOMPARE(atModel.fault, Fault::StartFar);
            }
            const auto turn =
                round.submit(exact(child.map(model[std::size_t(k)].path), model[std::size_t(k)].end));
            QVERIFY2(turn.outcome == Outcome::Accepted,
                     qPrintable(
                         QString("stroke %1: %2").arg(k + 1).arg(practice::faultName(turn.feedback.fault))));
        }
        QVERIFY(round.allRight());
        // The placement gathered over the three strokes should come back to the scale they were
        // drawn with, within 0.02.
        QVERIFY(std::abs(round.placement().scale - 0.75) < 0.02);
    }

    // What was wrong, named: the stroke it is, backwards, broken input. Each row draws after the strokes
    // before the expected one, all placed small and to the right.
    void feedback_namesWhatWasWrong_data() {
        // `expected` and `matched` count strokes from 0, while "stroke N" and the row names count
        // from 1: "stroke 3" should be matched as 2. A `matched` of -1 means that no other stroke
        // is named.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("drawing"); // "stroke N", "reversed", "not finite"
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("matched");
        QTest::newRow("あ: 3 drawn for 2 (a skipped stroke)")
            << "あ" << 1 << "stroke 3" << Fault::OtherStroke << 2;
        QTest::newRow("ふ: 3 drawn for 2 (swapped)") << "ふ" << 1 << "stroke 3" << Fault::OtherStroke << 2;
        // With stroke 0 expected there are no strokes before it, so the mix-up has to be
        // recognised without a placement to go by.
        QTest::newRow("ふ: 2 drawn for 1 (swapped, nothing placed)")
            << "ふ" << 0 << "stroke 2" << Fault::OtherStroke << 1;
        QTest::newRow("を: 1 drawn again for 2") << "を" << 1 << "stroke 1" << Fault::OtherStroke << 0;
        QTest::newRow("ま: 2 drawn for 1 (nothing placed)")
            << "ま" << 0 << "stroke 2" << Fault::OtherStroke << 1;
        QTest::newRow("き: 2 drawn for 1 (nothing placed)")
            << "き" << 0 << "stroke 2" << Fault::OtherStroke << 1;
        QTest::newRow("を: 3 reversed") << "を" << 2 << "reversed" << Fault::Reversed << -1;
        QTest::newRow("８: its one stroke reversed") << "８" << 0 << "reversed" << Fault::Reversed << -1;
        QTest::newRow("あ: an infinite point") << "あ" << 0 << "not finite" << Fault::NotFinite << -1;
    }
    void feedback_namesWhatWasWrong() {
        QFETCH(QString, name);
        QFETCH(int, expected);
        QFETCH(QString, drawing);
        QFETCH(Fault, fault);
        QFETCH(int, matched);
        const auto model = modelOf(character(name.toUtf8().constData()));
        const practice::Placement child{0.85, QPointF(0.08, 0.03)};
        std::vector<std::vector<QPointF>> drawn;
        // Strokes not yet due are placed too, so that one drawn too early lies where this child
        // would really put it.
        for (const auto& s : model)
            drawn.push_back(child.map(s.path));
        std::vector<practice::StrokePair> before;
        // Only the strokes before the expected one count as written; for the first stroke the list
        // stays empty.
        for (int k = 0; k < expected; ++k)
            before.push_back({model[std::size_t(k)].path, drawn[std::size_t(k)], k});
        std::vector<QPointF> attempt;
        // mid(7) skips "stroke " and leaves the number, which is brought down by one: "stroke 3"
        // picks drawn[2].
        if (drawing.startsWith("stroke"))
            attempt = drawn[std::size_t(drawing.mid(7).toInt() - 1)];
        else
            attempt = drawn[std::size_t(expected)];
        if (drawing == "reversed")
            attempt = {attempt.rbegin(), attempt.rend()};
        // The fourth point, inside the stroke and not at its end. `hand` works its times out from
        // distances, so they are infinite from this sample on as well.
        if (drawing == "not finite")
            attempt[3].setX(std::numeric_limits<double>::infinity());

        // Each attempt ends as a stop, whatever is taught, since the faults in this table concern
        // the stroke and not its ending.
        const auto f = practice::judgeWrittenStroke(model, expected, before, hand(attempt, 0.1, 150));

        QVERIFY(!f.accepted);
        QVERIFY2(f.fault == fault, practice::faultName(f.fault));
        QCOMPARE(f.matchedStroke, matched);
    }

    // A stroke drawn again over one already there is that one, even where it also lies along the expected
    // stroke backwards (two bars over each other, drawn the other way round).
    void feedback_strokeDrawnAgain_isThatOne_evenAlongTheExpectedBackwards() {
        // The second bar runs right to left, only 0.03 below the first. Drawing the first again
        // therefore also follows the expected stroke closely in the wrong direction, and both
        // readings would fit.
        const std::vector<practice::ModelStroke> model{{line({0.2, 0.45}, {0.8, 0.45})},
                                                       {line({0.8, 0.48}, {0.2, 0.48})}};
        const std::vector<practice::StrokePair> before{{model[0].path, model[0].path, 0}};

        const auto again = practice::judgeWrittenStroke(model, 1, before, hand(model[0].path, 0.1, 150));
        QVERIFY2(again.fault == Fault::OtherStroke, practice::faultName(again.fault));
        QCOMPARE(again.matchedStroke, 0);
    }

    // --- The round ---

    void round_marksEachStroke_andHelpsOnTheThirdMiss() {
        // One round that passes through the different marks: right, ending not quite, helped,
        // right. The submissions depend on their order, as each is judged against the stroke the
        // round has reached.
        const auto model = modelOf(character("ふ"));
        practice::WritingSession round(model);
        const auto wrongEnding = [&](int k) {
            const auto& s = model[std::size_t(k)];
            // The stroke drawn with the other of stop and sweep, or a flick left out.
            return s.end == EndKind::Sweep  ? hand(s.path, 0.1, 150)
                   : s.end == EndKind::Stop ? hand(s.path, 1.0, 0)
                                            : hand(s.path, 0.1, 150);
        };
        // Works on a copy of the path, so the model stays as it is for the later strokes.
        const auto backwards = [&](int k) {
            auto path = model[std::size_t(k)].path;
            return exact({path.rbegin(), path.rend()}, EndKind::Stop);
        };

        QCOMPARE(round.submit(exact(model[0].path, model[0].end)).outcome, Outcome::Accepted);
        // A wrong ending does not hold the round up: the stroke is accepted, the feedback carries
        // the remark, and the next submission is for stroke 2.
        const auto notQuite = round.submit(wrongEnding(1));
        QCOMPARE(notQuite.outcome, Outcome::Accepted);
        QVERIFY(!notQuite.feedback.endingRight());
        QCOMPARE(round.submit(backwards(2)).outcome, Outcome::Missed);
        QCOMPARE(round.submit(backwards(2)).outcome, Outcome::MissedHint);
        // The third miss also moves the round on, which is why stroke 3 can be submitted straight
        // after without a right attempt at stroke 2.
        QCOMPARE(round.submit(backwards(2)).outcome, Outcome::DrawnForChild);
        QCOMPARE(round.submit(exact(model[3].path, model[3].end)).outcome, Outcome::Accepted);

        QVERIFY(round.finished());
        QCOMPARE(round.mark(0), Mark::Right);
        QCOMPARE(round.mark(1), Mark::EndingNotQuite);
        QCOMPARE(round.mark(2), Mark::Helped);
        QCOMPARE(round.mark(3), Mark::Right);
        // Strokes 0 and 3. An accepted stroke with a wrong ending has a mark of its own and is not
        // counted as right.
        QCOMPARE(round.count(Mark::Right), 2);
        QVERIFY(!round.allRight());
        QVERIFY(round.drawn(2).empty());  // helped: nothing of the child's to show
        QVERIFY(!round.drawn(1).empty()); // the child's own stroke, kept

        // Starting again has to clear the marks and the child's kept strokes as well as the
        // position, or old ink would show in the new round.
        round.restart();
        QCOMPARE(round.currentStroke(), 0);
        QCOMPARE(round.count(Mark::Open), 4);
        QVERIFY(round.drawn(1).empty());
    }

    // Each stroke gets a wrong ending on purpose, a sweep being stopped and anything else lifted
    // at full speed. With the check off, that must neither be reported nor cost the mark.
    void round_endingCheckOff_wrongEndingCountsAsRight() {
        const auto model = modelOf(character("い"));
        practice::WritingSession round(model);
        round.setEndingCheck(false);
        for (int k = 0; k < round.strokeCount(); ++k) {
            const auto& s = model[std::size_t(k)];
            const auto turn = round.submit(
                hand(s.path, s.end == EndKind::Sweep ? 0.1 : 1.0, s.end == EndKind::Sweep ? 150 : 0));
            QCOMPARE(turn.outcome, Outcome::Accepted);
            QVERIFY(!turn.feedback.endingChecked);
        }
        QVERIFY(round.allRight());
    }

    // Tracing mentions a wrong ending but the stroke counts.
    void tracing_wrongEnding_isMentioned_strokeStillCounts() {
        const auto bar = line({0.2, 0.5}, {0.8, 0.5});
        practice::Session round({bar}, {EndKind::Stop});

        // The explicit span chooses the submit that takes timed samples; plain points carry no
        // motion from which the ending could be judged.
        const auto turn = round.submit(std::span<const PenSample>(hand(bar, 1.0, 0)));

        QCOMPARE(turn.outcome, Outcome::Accepted);
        QVERIFY(turn.endingChecked);
        QCOMPARE(turn.ending.fault, EndingFault::StopAsSweep);
    }

    // --- Synthetic children over the library ---

    void generator_timedAttempts_areTimedAndEndAsAsked() {
        // A fixed seed, so the twenty rounds of attempts are the same on each run and a failure
        // can be repeated.
        const auto bar = line({0.2, 0.5}, {0.8, 0.5});
        practice::AttemptGenerator gen(5);
        for (int i = 0; i < 20; ++i) {
            const auto stop = gen.timedAttempt(bar, EndKind::Stop, EndKind::Stop);
            for (std::size_t k = 1; k < stop.size(); ++k)
                QVERIFY(stop[k].ms >= stop[k - 1].ms);
            // The last two samples of a stop lie on the same spot at least 50 ms apart, which is
            // the rest that tells it from a sweep. For the sweep below the gap may be 8 ms at
            // most.
            QVERIFY(stop.back().ms - stop[stop.size() - 2].ms >= 50);
            QCOMPARE(stop.back().at, stop[stop.size() - 2].at);
            const auto sweep =
                gen.timedAttempt(bar, EndKind::Sweep, EndKind::Sweep, practice::Distortion::Child, 1, true);
            QVERIFY(sweep.back().ms - sweep[sweep.size() - 2].ms <= 8);
            // Compared with the middle of the stroke: if the pen presses 0.7 there, it has to be
            // below 0.42 at the lift.
            QVERIFY(sweep.back().pressure < sweep[sweep.size() / 2].pressure * 0.6);
            const auto p = gen.placement();
            QVERIFY(p.scale >= 0.7 && p.scale <= 1.2);
            QVERIFY(std::hypot(p.shift.x(), p.shift.y()) <= 0.15);
        }
    }

    // The mistake travels as an int and is cast back in the test. `at` counts from 0, unlike the
    // row names, and for a swap it is the first of the two strokes.
    void generator_strokeOrder_makesTheMistakeAsked_data() {
        QTest::addColumn<int>("mistake");
        QTest::addColumn<int>("at");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("as taught") << int(practice::OrderMistake::None) << -1 << QList<int>{0, 1, 2, 3};
        QTest::newRow("2 and 3 swapped")
            << int(practice::OrderMistake::Swapped) << 1 << QList<int>{0, 2, 1, 3};
        // Position 5 lies past the end of four strokes; the swap is then expected on the last
        // pair, 2 and 3.
        QTest::newRow("the last two swapped")
            << int(practice::OrderMistake::Swapped) << 5 << QList<int>{0, 1, 3, 2};
        QTest::newRow("1 left out") << int(practice::OrderMistake::Skipped) << 0 << QList<int>{1, 2, 3};
        QTest::newRow("4 left out") << int(practice::OrderMistake::Skipped) << 3 << QList<int>{0, 1, 2};
    }
    void generator_strokeOrder_makesTheMistakeAsked() {
        QFETCH(int, mistake);
        QFETCH(int, at);
        QFETCH(QList<int>, order);
        practice::AttemptGenerator gen(1);

        const auto got = gen.strokeOrder(4, static_cast<practice::OrderMistake>(mistake), at);

        QCOMPARE(QList<int>(got.begin(), got.end()), order);
        // Drawn where nothing says: still one mistake, somewhere.
        const auto anywhere = gen.strokeOrder(4, static_cast<practice::OrderMistake>(mistake));
        // Where the mistake falls is left to the generator, so only the length can be checked:
        // four strokes as taught or swapped, three with one left out.
        QCOMPARE(anywhere.size(), order.size());
    }

    // Honest children place the character at random and end each stroke as taught; the wrong endings are the
    // same strokes ended otherwise. Below the bench's figures by a margin, so that a regression shows.
    void syntheticWriting_honestAccepted_endingsJudged() {
        int honest = 0, accepted = 0, endingsRight = 0, wrong = 0, caught = 0;
        for (std::size_t ci = 0; ci < allPenPaths().size(); ++ci) {
            const auto& c = allPenPaths()[ci];
            const auto model = modelOf(c);
            for (int seed = 0; seed < 5; ++seed) {
                // `seed` stays below 31, so no two children share a number: character 2, child 3
                // gets 65. Results can be repeated, but they shift if the library's order changes.
                practice::AttemptGenerator gen(ci * 31 + static_cast<std::uint64_t>(seed));
                const auto placed = gen.placement();
                practice::WritingSession round(model);
                for (int k = 0; k < round.strokeCount(); ++k) {
                    const auto& s = model[std::size_t(k)];
                    const auto path = placed.map(s.path);
                    // A stop becomes a sweep, and a sweep or a flick becomes a stop, so the ending
                    // drawn is never the one taught.
                    const EndKind other = s.end == EndKind::Stop ? EndKind::Sweep : EndKind::Stop;
                    // Runs for each stroke although only the first is counted. It takes its
                    // attempt from the generator that also makes the honest ones, so moving it
                    // under the condition below could change those and the figures.
                    const auto wrongFeedback =
                        practice::judgeWrittenStroke(model, k, {}, gen.timedAttempt(path, s.end, other), {});
                    // No earlier strokes are passed in, which matches a real round only for the
                    // first stroke; later ones would be judged without the child's placement.
                    if (k == 0) {
                        ++wrong;
                        // Caught means that the stroke was accepted and its ending found wrong. A
                        // stroke turned down altogether counts against the figure.
                        caught += wrongFeedback.accepted && !wrongFeedback.endingRight();
                    }
                    const auto turn = round.submit(gen.timedAttempt(path, s.end, s.end));
                    ++honest;
                    accepted += turn.outcome == Outcome::Accepted;
                    endingsRight += turn.outcome == Outcome::Accepted && turn.feedback.endingRight();
                    // Strokes after a miss are not drawn, so `honest` counts submissions and not
                    // strokes of the library: a miss on the second of three adds 2 to `honest` and
                    // 1 to `accepted`.
                    if (turn.outcome != Outcome::Accepted)
                        break; // the rest would be judged against a round gone astray
                }
            }
        }
        QVERIFY2(accepted >= 0.94 * honest, qPrintable(QString("%1 of %2").arg(accepted).arg(honest)));
        // Measured against the accepted strokes, so one that was turned down lowers only the
        // figure above and not this one as well.
        QVERIFY2(endingsRight >= 0.94 * accepted,
                 qPrintable(QString("%1 of %2").arg(endingsRight).arg(accepted)));
        QVERIFY2(caught >= 0.85 * wrong, qPrintable(QString("%1 of %2").arg(caught).arg(wrong)));
    }
};

// Runs without a GUI application, which is enough for plain geometry. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPracticeWriting)
#include "tst_practice_writing.moc"
