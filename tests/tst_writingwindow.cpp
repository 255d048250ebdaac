// かいてみる in the real window, driven by mouse, pen and touch with the time of every point: honest あ, ふ,
// を and ８ end with the child's strokes beside the model and the praise; two strokes swapped, a stroke
// backwards and a とめ swept each bring their own feedback; a third miss draws the stroke for the child; the
// ending setting turns the ending check off; tracing and writing take turns on the panel.
//
// With KT_WRITING_SHOTS set to a folder, the window is saved there at each feedback and at the end (the
// pictures in docs/).

#include <cmath>
#include <memory>
#include <numbers>

#include <QAction>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QtTest>

#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "app/Practice.h"
#include "app/PracticeView.h"
#include "app/Writing.h"
#include "app/WritingView.h"
#include "catalogue/Catalogue.h"
#include "practice/Curve.h"
#include "practice/Placement.h"
#include "practice/WritingSession.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"
#include "support/PlayWindow.h"

using Outcome = practice::Session::Outcome;
using Mark = practice::WritingSession::Mark;
using practice::EndKind;
using practice::Fault;
using testsupport::FixtureClips;
using Window = testsupport::PlayWindow;

namespace {

int positionOf(char16_t character) {
    for (int p = 0; p < catalogue::RSMaxNum; ++p)
        if (catalogue::entryAt(p).character == character)
            return p;
    qFatal("character not in the catalogue");
}

const FixtureClips& fixtureClips() {
    static const FixtureClips clips({}, FixtureClips::longClip());
    return clips;
}

// Where the child writes: a little small, right and low of the model's place.
const practice::Placement kChild{0.85, QPointF(0.05, 0.04)};

// One point of a hand's stroke and the milliseconds since the one before.
struct Step {
    QPoint at;
    int delayMs = 8;
};

// Stroke k as the child writes it, in the view's pixels every 4 pixels or so, one event every 8 ms, ended
// as `ending` says: a stop slows over its last fifth and rests 150 ms before the lift; a sweep lifts while
// moving; a flick adds a quick hook of 8 % of its length turned 130 degrees.
QList<Step> strokeTrack(const WritingView& view, int k, EndKind ending, bool backwards = false) {
    const strokes::Stroke& s = view.character()->stroke(k);
    std::vector<QPointF> path;
    for (const QPointF& p : s.penPath())
        path.push_back(WritingView::kWritingBox.topLeft() +
                       kChild.map(p / strokes::kBoxSize) * WritingView::kWritingBox.width());
    if (backwards)
        std::reverse(path.begin(), path.end());
    const double length = practice::pathLength(path);
    const int count = std::max(3, int(length / 4) + 1);
    std::vector<QPointF> even = practice::resample(path, count);
    QList<Step> track;
    for (std::size_t i = 0; i < even.size(); ++i)
        track.push_back({even[i].toPoint(), ending == EndKind::Stop && i > even.size() * 4 / 5 ? 30 : 8});
    if (ending == EndKind::Flick) {
        const QPointF heading =
            (even.back() - even[even.size() - 3]) / QLineF(even[even.size() - 3], even.back()).length();
        const double a = 130 * std::numbers::pi / 180;
        const QPointF hook(heading.x() * std::cos(a) - heading.y() * std::sin(a),
                           heading.x() * std::sin(a) + heading.y() * std::cos(a));
        for (int i = 1; i <= 5; ++i)
            track.push_back({(even.back() + hook * (0.08 * length * i / 5)).toPoint(), 6});
    }
    // The lift: after the rest for a stop, at once otherwise.
    track.push_back({track.back().at, ending == EndKind::Stop ? 150 : 1});
    return track;
}

EndKind taught(const WritingView& view, int k) {
    return static_cast<EndKind>(view.character()->stroke(k).endKind());
}

void writeWithMouse(WritingView& view, const QList<Step>& track) {
    QTest::mousePress(&view, Qt::LeftButton, {}, track.front().at, 20);
    for (qsizetype i = 1; i + 1 < track.size(); ++i)
        QTest::mouseMove(&view, track[i].at, track[i].delayMs);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, track.back().at, track.back().delayMs);
}

// A pen's events with their own time stamps and a pressure easing off at a sweep's end.
void writeWithPen(WritingView& view, const QList<Step>& track, const QPointingDevice& pen, bool thinning) {
    static quint64 clock = 1000000;
    const auto send = [&](QEvent::Type type, qsizetype i, Qt::MouseButtons buttons) {
        clock += track[i].delayMs;
        const double along = double(i) / (track.size() - 1);
        const double pressure = thinning && along > 0.8 ? 0.7 - 2.5 * (along - 0.8) : 0.7;
        QTabletEvent event(type, &pen, track[i].at, view.mapToGlobal(track[i].at), pressure, 0, 0, 0, 0, 0,
                           {}, Qt::LeftButton, buttons);
        event.setTimestamp(clock);
        QApplication::sendEvent(&view, &event);
        QVERIFY(event.isAccepted());
    };
    send(QEvent::TabletPress, 0, Qt::LeftButton);
    for (qsizetype i = 1; i + 1 < track.size(); ++i)
        send(QEvent::TabletMove, i, Qt::LeftButton);
    send(QEvent::TabletRelease, track.size() - 1, Qt::NoButton);
}

// A finger: the touch events' times are the clock's, so the rest before a stop's lift is waited out.
void writeWithFinger(WritingView& view, const QList<Step>& track, QPointingDevice* screen) {
    QTest::touchEvent(&view, screen).press(0, track.front().at, &view);
    for (qsizetype i = 1; i + 1 < track.size(); ++i)
        QTest::touchEvent(&view, screen).move(0, track[i].at, &view);
    if (track.back().delayMs > 50)
        QTest::qWait(track.back().delayMs);
    QTest::touchEvent(&view, screen).release(0, track.back().at, &view);
}

void saveShot(Window& w, const char* name) {
    const QString folder = qEnvironmentVariable("KT_WRITING_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(w.form.grab().save(folder + "/" + name));
}

QAction* action(Window& w, const char* name) {
    return w.form.findChild<QAction*>(name);
}

WritingView& writingOn(Window& w, char16_t character) {
    w.list->setCurrentRow(positionOf(character));
    action(w, "writeAction")->trigger();
    return w.form.writing().view();
}

Outcome outcomeOf(const QSignalSpy& spy, qsizetype i) {
    return static_cast<Outcome>(spy.at(i).at(1).toInt());
}

} // namespace

class TestWritingWindow : public QObject {
    Q_OBJECT

private slots:
    void wholeCharacter_writtenRight_endsBesideTheModelWithThePraise_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("input");
        QTest::newRow("あ with the mouse") << "あ"
                                           << "mouse";
        QTest::newRow("ふ with a pen") << "ふ"
                                       << "pen";
        QTest::newRow("を with a finger") << "を"
                                          << "touch";
        QTest::newRow("８ with the mouse") << "８"
                                           << "mouse";
        QTest::newRow("８ with a finger") << "８"
                                          << "touch";
    }
    void wholeCharacter_writtenRight_endsBesideTheModelWithThePraise() {
        QFETCH(QString, character);
        QFETCH(QString, input);
        Window w(fixtureClips().directory());
        WritingView& view = writingOn(w, character.at(0).unicode());
        QSignalSpy judged(&view, &WritingView::strokeJudged);
        QSignalSpy finished(&view, &WritingView::characterFinished);
        const std::unique_ptr<QPointingDevice> screen(input == "touch" ? QTest::createTouchDevice()
                                                                       : nullptr);
        const QPointingDevice pen(
            "test pen", 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        QVERIFY(view.isVisible());
        QVERIFY(!w.form.practice().active());

        const int strokes = view.character()->strokeCount();
        for (int k = 0; k < strokes; ++k) {
            const QList<Step> track = strokeTrack(view, k, taught(view, k));
            if (input == "touch")
                writeWithFinger(view, track, screen.get());
            else if (input == "pen")
                writeWithPen(view, track, pen, taught(view, k) == EndKind::Sweep);
            else
                writeWithMouse(view, track);
            QCOMPARE(judged.size(), k + 1);
            QVERIFY2(outcomeOf(judged, k) == Outcome::Accepted,
                     qPrintable(QString("stroke %1: %2")
                                    .arg(k + 1)
                                    .arg(practice::faultName(view.feedback() ? view.feedback()->feedback.fault
                                                                             : Fault::None))));
            QVERIFY2(view.session()->mark(k) == Mark::Right, practice::markName(view.session()->mark(k)));
        }

        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0), (QList<QVariant>{strokes, strokes, 0, 0}));
        QVERIFY(view.finished());
        QCOMPARE(view.praise(), QStringLiteral("よくできました"));
        // The child's own strokes are kept for the comparison, as they drew them.
        for (int k = 0; k < strokes; ++k)
            QVERIFY(!view.session()->drawn(k).empty());
        if (character == "あ")
            saveShot(w, "writing-finished.png");

        // A touch starts again.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20), 400);
        QVERIFY(!view.finished());
        QCOMPARE(view.session()->currentStroke(), 0);
    }

    // Stroke 3 of あ drawn where stroke 2 comes: the stroke it matched is named, the stroke asked for shown.
    void swappedOrder_namesTheStrokeItMatched() {
        Window w(fixtureClips().directory());
        WritingView& view = writingOn(w, u'あ');
        QSignalSpy judged(&view, &WritingView::strokeJudged);

        writeWithMouse(view, strokeTrack(view, 0, taught(view, 0)));
        writeWithMouse(view, strokeTrack(view, 2, taught(view, 2)));

        QCOMPARE(outcomeOf(judged, 1), Outcome::Missed);
        QVERIFY(view.feedback());
        QCOMPARE(view.feedback()->feedback.fault, Fault::OtherStroke);
        QCOMPARE(view.feedback()->feedback.matchedStroke, 2);
        QCOMPARE(view.session()->currentStroke(), 1);
        QTest::qWait(300);
        saveShot(w, "writing-other-stroke.png");
        // The right stroke now counts.
        writeWithMouse(view, strokeTrack(view, 1, taught(view, 1)));
        QCOMPARE(outcomeOf(judged, 2), Outcome::Accepted);
    }

    void reversedStroke_isNamedReversed() {
        Window w(fixtureClips().directory());
        WritingView& view = writingOn(w, u'を');
        QSignalSpy judged(&view, &WritingView::strokeJudged);

        writeWithMouse(view, strokeTrack(view, 0, taught(view, 0)));
        writeWithMouse(view, strokeTrack(view, 1, EndKind::Stop, true));

        QCOMPARE(outcomeOf(judged, 1), Outcome::Missed);
        QVERIFY(view.feedback());
        QCOMPARE(view.feedback()->feedback.fault, Fault::Reversed);
        QTest::qWait(300);
        saveShot(w, "writing-reversed.png");
    }

    // A とめ lifted while moving counts, marked "ending not quite", with the ending mark shown; with the
    // ending setting off the same stroke is simply right.
    void sweptStop_countsWithTheEndingMark_unlessTheSettingIsOff() {
        Window w(fixtureClips().directory());
        WritingView& view = writingOn(w, u'あ');
        QSignalSpy judged(&view, &WritingView::strokeJudged);
        QCOMPARE(taught(view, 0), EndKind::Stop);

        writeWithMouse(view, strokeTrack(view, 0, EndKind::Sweep));

        QCOMPARE(outcomeOf(judged, 0), Outcome::Accepted);
        QCOMPARE(view.session()->mark(0), Mark::EndingNotQuite);
        QVERIFY(view.feedback());
        QCOMPARE(view.feedback()->feedback.ending.fault, practice::EndingFault::StopAsSweep);
        QTest::qWait(300);
        saveShot(w, "writing-ending.png");

        QAction* setting = action(w, "endingCheckAction");
        QVERIFY(setting->isCheckable() && setting->isChecked());
        setting->trigger();
        QVERIFY(!setting->isChecked());
        QVERIFY(!view.endingCheck());
        view.restart();
        writeWithMouse(view, strokeTrack(view, 0, EndKind::Sweep));
        QCOMPARE(view.session()->mark(0), Mark::Right);
        QVERIFY(!view.feedback());
    }

    void thirdMiss_drawsTheStrokeForTheChild_countedAsHelped() {
        Window w(fixtureClips().directory());
        WritingView& view = writingOn(w, u'か');
        QSignalSpy judged(&view, &WritingView::strokeJudged);
        QSignalSpy helpEnded(&view, &WritingView::helpFinished);
        QSignalSpy finished(&view, &WritingView::characterFinished);
        const QList<Step> backwards = strokeTrack(view, 0, EndKind::Stop, true);

        writeWithMouse(view, backwards);
        QCOMPARE(outcomeOf(judged, 0), Outcome::Missed);
        QVERIFY(!view.hinting());
        writeWithMouse(view, backwards);
        QCOMPARE(outcomeOf(judged, 1), Outcome::MissedHint);
        QVERIFY(view.hinting()); // the start and the direction stay in the box
        writeWithMouse(view, backwards);
        QCOMPARE(outcomeOf(judged, 2), Outcome::DrawnForChild);
        QCOMPARE(view.helpingStroke(), 0);
        QVERIFY(helpEnded.wait(5000));
        QCOMPARE(view.session()->mark(0), Mark::Helped);

        for (int k = 1; k < view.character()->strokeCount(); ++k)
            writeWithMouse(view, strokeTrack(view, k, taught(view, k)));
        QCOMPARE(finished.size(), 1);
        const int strokes = view.character()->strokeCount();
        QCOMPARE(finished.at(0), (QList<QVariant>{strokes, strokes - 1, 0, 1}));
    }

    // The window made bigger: the board is drawn twice its size and a stroke written at that size counts.
    void biggerBoard_strokeWrittenAtItsSize_counts() {
        Window w(fixtureClips().directory());
        WritingView& view = writingOn(w, u'く');
        QSignalSpy judged(&view, &WritingView::strokeJudged);
        view.setScale(2);
        QCOMPARE(view.size(), QSize(2 * WritingView::kWidth, 2 * WritingView::kHeight));
        QList<Step> track = strokeTrack(view, 0, taught(view, 0));
        for (Step& step : track)
            step.at *= 2;

        writeWithMouse(view, track);

        QCOMPARE(judged.size(), 1);
        QCOMPARE(outcomeOf(judged, 0), Outcome::Accepted);
    }

    // A palm rests on the screen and starts a line; the pen lands: the palm's line is dropped unchecked, and
    // the pen's stroke is judged once, on its own points.
    void penOverARestingPalm_onlyThePensStrokeIsJudged() {
        Window w(fixtureClips().directory());
        WritingView& view = writingOn(w, u'く');
        QSignalSpy judged(&view, &WritingView::strokeJudged);
        const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
        const QPointingDevice pen(
            "test pen", 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        const QPoint palm(60, 300);
        QTest::touchEvent(&view, screen.get()).press(3, palm, &view);
        QTest::touchEvent(&view, screen.get()).move(3, palm + QPoint(30, -10), &view);

        writeWithPen(view, strokeTrack(view, 0, taught(view, 0)), pen, false);
        QTest::touchEvent(&view, screen.get()).move(3, palm + QPoint(50, -20), &view);
        QTest::touchEvent(&view, screen.get()).release(3, palm + QPoint(50, -20), &view);

        QCOMPARE(judged.size(), 1);
        QCOMPARE(outcomeOf(judged, 0), Outcome::Accepted);
    }

    // Tracing judges the ending too: a とめ traced and lifted while moving counts, with the ending mentioned;
    // traced with a rest before the lift, nothing is said.
    void tracing_sweptStop_countsAndIsMentioned() {
        Window w(fixtureClips().directory());
        w.list->setCurrentRow(positionOf(u'い'));
        action(w, "practiceAction")->trigger();
        PracticeView& board = w.form.practice().view();
        QSignalSpy checked(&board, &PracticeView::strokeChecked);
        QCOMPARE(static_cast<EndKind>(board.character()->stroke(1).endKind()), EndKind::Stop);
        const QTransform toView = strokes::boxToTarget(PracticeView::kWritingBox);
        const auto track = [&](int k) {
            std::vector<QPointF> path;
            for (const QPointF& p : board.character()->stroke(k).penPath())
                path.push_back(toView.map(p));
            QList<QPoint> points;
            for (const QPointF& p :
                 practice::resample(path, std::max(3, int(practice::pathLength(path) / 4) + 1)))
                points << p.toPoint();
            return points;
        };
        // The board times the points as they come: a real hand's pace, a few milliseconds apart.
        const auto trace = [&](const QList<QPoint>& points, int restMs) {
            QTest::mousePress(&board, Qt::LeftButton, {}, points.front());
            for (qsizetype i = 1; i < points.size(); ++i) {
                QTest::mouseMove(&board, points[i]);
                QTest::qWait(3);
            }
            if (restMs > 0)
                QTest::qWait(restMs);
            QTest::mouseRelease(&board, Qt::LeftButton, {}, points.back());
        };

        trace(track(0), 0); // い's first stroke is a flick: whatever it ends with, it counts
        QCOMPARE(static_cast<Outcome>(checked.at(0).at(1).toInt()), Outcome::Accepted);
        trace(track(1), 0);
        QCOMPARE(static_cast<Outcome>(checked.at(1).at(1).toInt()), Outcome::Accepted);
        QCOMPARE(board.lastEnding(), practice::EndingFault::StopAsSweep);

        board.restart();
        trace(track(0), 0);
        trace(track(1), 200);
        QCOMPARE(static_cast<Outcome>(checked.at(3).at(1).toInt()), Outcome::Accepted);
        QCOMPARE(board.lastEnding(), practice::EndingFault::None);
    }

    // One board at a time: entering tracing leaves writing and the other way round; Ctrl+E enters, Escape
    // leaves.
    void tracingAndWriting_takeTurns_shortcutsEnterAndLeave() {
        Window w(fixtureClips().directory());
        w.list->setCurrentRow(positionOf(u'い'));
        w.form.activateWindow();
        QApplication::setActiveWindow(&w.form);
        if (!QTest::qWaitForWindowActive(&w.form))
            QSKIP("the window cannot be made active here (an X server with no window manager): shortcuts "
                  "only reach an active window");
        WritingView& view = w.form.writing().view();

        QTest::keyClick(&w.form, Qt::Key_E, Qt::ControlModifier);
        QVERIFY(view.isVisible());

        action(w, "practiceAction")->trigger();
        QVERIFY(w.form.practice().active());
        QVERIFY(!view.isVisible());

        action(w, "writeAction")->trigger();
        QVERIFY(view.isVisible());
        QVERIFY(!w.form.practice().active());

        QTest::keyClick(&w.form, Qt::Key_Escape);
        QVERIFY(!view.isVisible());
        QVERIFY(!action(w, "endWriteAction")->isEnabled());
    }
};

QTEST_MAIN(TestWritingWindow)
#include "tst_writingwindow.moc"
