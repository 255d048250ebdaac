// Practice in the real window, driven with synthetic pointer paths: a character traced stroke by stroke
// ends with the praise; a stroke drawn backwards brings the hint after the second miss and is drawn for the
// child after the third; the play button leaves practice and plays; another selection starts again; Escape
// leaves and the panel shows what it showed before.
//
// With KT_PRACTICE_SHOTS set to a folder, the window is saved there at an accepted stroke, during a hint and
// with the praise (the pictures in docs/).

#include <cmath>
#include <memory>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QtTest>

#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "app/Practice.h"
#include "app/PracticeView.h"
#include "catalogue/Catalogue.h"
#include "playback/MediaPlayer.h"
#include "practice/Curve.h"
#include "practice/Session.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"
#include "support/PlayWindow.h"

using Outcome = practice::Session::Outcome;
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

// Stroke k's pen path in the view's pixels, every 4 pixels or so, as a hand's mouse reports it.
QList<QPoint> penTrack(const PracticeView& view, int k, bool backwards = false) {
    const strokes::Stroke& s = view.character()->stroke(k);
    const QTransform toView = strokes::boxToTarget(PracticeView::kWritingBox);
    std::vector<QPointF> path;
    for (const QPointF& p : s.penPath())
        path.push_back(toView.map(p));
    if (backwards)
        std::reverse(path.begin(), path.end());
    const int count = std::max(3, int(practice::pathLength(path) / 4) + 1);
    QList<QPoint> track;
    for (const QPointF& p : practice::resample(path, count))
        track << p.toPoint();
    return track;
}

void traceWithMouse(PracticeView& view, const QList<QPoint>& track) {
    QTest::mousePress(&view, Qt::LeftButton, {}, track.front());
    for (qsizetype i = 1; i < track.size(); ++i)
        QTest::mouseMove(&view, track[i]);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, track.back());
}

void traceWithFinger(PracticeView& view, const QList<QPoint>& track, QPointingDevice* screen) {
    QTest::touchEvent(&view, screen).press(0, track.front(), &view);
    for (qsizetype i = 1; i < track.size(); ++i)
        QTest::touchEvent(&view, screen).move(0, track[i], &view);
    QTest::touchEvent(&view, screen).release(0, track.back(), &view);
}

// A pen tablet's events, sent to the board as the window system would deliver them.
void traceWithPen(PracticeView& view, const QList<QPoint>& track, const QPointingDevice& pen) {
    const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QTabletEvent event(type, &pen, p, view.mapToGlobal(p), 0.5, 0, 0, 0, 0, 0, {}, Qt::LeftButton,
                           buttons);
        QApplication::sendEvent(&view, &event);
        QVERIFY(event.isAccepted());
    };
    send(QEvent::TabletPress, track.front(), Qt::LeftButton);
    for (qsizetype i = 1; i < track.size(); ++i)
        send(QEvent::TabletMove, track[i], Qt::LeftButton);
    send(QEvent::TabletRelease, track.back(), Qt::NoButton);
}

void saveShot(Window& w, const char* name) {
    const QString folder = qEnvironmentVariable("KT_PRACTICE_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(w.form.grab().save(folder + "/" + name));
}

QAction* action(Window& w, const char* name) {
    return w.form.findChild<QAction*>(name);
}

// Selects the character and enters practice through the panel menu's entry.
PracticeView& practiceOn(Window& w, char16_t character) {
    w.list->setCurrentRow(positionOf(character));
    action(w, "practiceAction")->trigger();
    return w.form.practice().view();
}

Outcome outcomeOf(const QSignalSpy& spy, qsizetype i) {
    return static_cast<Outcome>(spy.at(i).at(1).toInt());
}

} // namespace

class TestPracticeWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { m_folder.emplace(); }
    void cleanup() { m_folder.reset(); }

    void wholeCharacter_tracedCorrectly_endsWithThePraise_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("input");
        QTest::newRow("あ with the mouse") << "あ"
                                           << "mouse";
        QTest::newRow("ぷ with the mouse") << "ぷ"
                                           << "mouse";
        QTest::newRow("８ with the mouse") << "８"
                                           << "mouse";
        QTest::newRow("い with a finger") << "い"
                                          << "touch";
        QTest::newRow("ね with a pen tablet") << "ね"
                                              << "tablet";
    }
    void wholeCharacter_tracedCorrectly_endsWithThePraise() {
        QFETCH(QString, character);
        QFETCH(QString, input);
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, character.at(0).unicode());
        QSignalSpy checked(&view, &PracticeView::strokeChecked);
        QSignalSpy finished(&view, &PracticeView::roundFinished);
        // Both devices are ours to delete: Qt only registers them.
        const std::unique_ptr<QPointingDevice> screen(input == "touch" ? QTest::createTouchDevice()
                                                                       : nullptr);
        const QPointingDevice pen(
            "test pen", 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        QVERIFY(view.isVisible());
        QCOMPARE(view.praise(), QString());

        const int strokes = view.character()->strokeCount();
        for (int k = 0; k < strokes; ++k) {
            if (input == "touch")
                traceWithFinger(view, penTrack(view, k), screen.get());
            else if (input == "tablet")
                traceWithPen(view, penTrack(view, k), pen);
            else
                traceWithMouse(view, penTrack(view, k));
            QCOMPARE(checked.size(), k + 1);
            QCOMPARE(checked.at(k).at(0).toInt(), k);
            QCOMPARE(outcomeOf(checked, k), Outcome::Accepted);
            if (k == 0 && character == "あ") {
                QTest::qWait(260); // the ink mostly faded in, the star out
                saveShot(w, "practice-accepted.png");
            }
        }

        QCOMPARE(finished.size(), 1);
        QCOMPARE(view.doneStrokes(), strokes);
        QCOMPARE(view.praise(), QStringLiteral("よくできました"));
        if (character == "あ") {
            QTest::qWait(1000); // the last star gone
            saveShot(w, "practice-praise.png");
        }

        // A touch starts again.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(view.praise(), QString());
        QCOMPARE(view.doneStrokes(), 0);
        QCOMPARE(view.session()->currentStroke(), 0);
    }

    // A second finger landing, moving and lifting while the first draws: the first finger's stroke is
    // checked exactly once, on its own points (any of the other finger's would make it a miss).
    void secondFinger_duringAStroke_neverAddsEndsOrClearsIt_data() {
        QTest::addColumn<QString>("other");
        QTest::newRow("second finger rests and moves far away") << "drag";
        QTest::newRow("brief second tap") << "tap";
        QTest::newRow("second finger lifts after the first") << "outlast";
    }
    void secondFinger_duringAStroke_neverAddsEndsOrClearsIt() {
        QFETCH(QString, other);
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'い');
        QSignalSpy checked(&view, &PracticeView::strokeChecked);
        const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
        const QList<QPoint> track = penTrack(view, 0);
        const QPoint far(470, 330);
        const qsizetype half = track.size() / 2;

        QTest::touchEvent(&view, screen.get()).press(7, track.front(), &view);
        for (qsizetype i = 1; i < track.size(); ++i) {
            auto event = QTest::touchEvent(&view, screen.get());
            event.move(7, track[i], &view);
            if (i == half)
                event.press(3, far, &view);
            else if (other == "tap" && i == half + 1)
                event.release(3, far, &view);
            else if (i > half && (other != "tap" || i <= half + 1))
                event.move(3, far - QPoint(int(i - half) * 5, int(i - half) * 3), &view);
            event.commit();
            QCOMPARE(checked.size(), 0); // nothing ends the stroke before its own finger lifts
        }
        if (other == "outlast") {
            QTest::touchEvent(&view, screen.get()).release(7, track.back(), &view).move(3, far, &view);
            QTest::touchEvent(&view, screen.get()).release(3, far, &view);
        } else {
            auto event = QTest::touchEvent(&view, screen.get());
            event.release(7, track.back(), &view);
            if (other == "drag")
                event.release(3, far, &view);
        }

        QCOMPARE(checked.size(), 1);
        QCOMPARE(outcomeOf(checked, 0), Outcome::Accepted);
        QCOMPARE(view.doneStrokes(), 1);
        QCOMPARE(view.ownLines().front().front(), QPointF(track.front()));
        QCOMPARE(view.ownLines().front().back(), QPointF(track.back()));
    }

    // A palm resting on the screen while a pen draws: the pen's stroke alone is checked.
    void palm_underAPen_isIgnored() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'い');
        QSignalSpy checked(&view, &PracticeView::strokeChecked);
        const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
        const QPointingDevice pen(
            "test pen", 8, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        const QPoint palm(450, 300);

        QTest::touchEvent(&view, screen.get()).press(1, palm, &view); // the palm lands first
        const QList<QPoint> track = penTrack(view, 0);
        const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
            QTabletEvent event(type, &pen, p, view.mapToGlobal(p), 0.5, 0, 0, 0, 0, 0, {}, Qt::LeftButton,
                               buttons);
            QApplication::sendEvent(&view, &event);
        };
        send(QEvent::TabletPress, track.front(), Qt::LeftButton);
        for (qsizetype i = 1; i < track.size(); ++i) {
            send(QEvent::TabletMove, track[i], Qt::LeftButton);
            QTest::touchEvent(&view, screen.get()).move(1, palm + QPoint(int(i % 7), int(i % 5)), &view);
        }
        send(QEvent::TabletRelease, track.back(), Qt::NoButton);
        QTest::touchEvent(&view, screen.get()).release(1, palm, &view);

        QCOMPARE(checked.size(), 1);
        QCOMPARE(outcomeOf(checked, 0), Outcome::Accepted);
    }

    // Before each stroke the board shows its number and its start, where the clip shows them at that stroke.
    void board_showsTheNumberAndStartOfTheStrokeAskedFor() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'こ');
        const strokes::Character& ko = *view.character();
        const QTransform toView = strokes::boxToTarget(PracticeView::kWritingBox);
        const strokes::Style style;
        const auto colourAt = [&](QPointF p) { return view.grab().toImage().pixelColor(p.toPoint()); };
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   40;
        };

        for (int k = 0; k < ko.strokeCount(); ++k) {
            QTRY_COMPARE(view.doneStrokes(), k);
            QTest::qWait(450); // the accepted stroke's ink in, the board drawn again
            const QPointF number = toView.map(ko.stroke(k).numberAt());
            // The number's disc, off its digit's centre stroke.
            const QPointF disc = number + QPointF(0, strokes::kNumberRadius * 0.8 * toView.m11());
            QVERIFY2(near(colourAt(disc), style.numberCurrent) || near(colourAt(number), style.numberCurrent),
                     qPrintable(QStringLiteral("stroke %1 number").arg(k + 1)));
            // The pen tip waits on the start, white inside a dark ring.
            QVERIFY2(near(colourAt(toView.map(ko.stroke(k).start())), style.penTipFill),
                     qPrintable(QStringLiteral("stroke %1 start").arg(k + 1)));
            if (k == 0)
                saveShot(w, "practice-start-cue.png");
            traceWithMouse(view, penTrack(view, k));
        }
    }

    // An accepted stroke keeps the child's own line over its ink; a missed one fades away.
    void acceptedStroke_keepsTheChildsOwnLine() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'い');
        QList<QPoint> track = penTrack(view, 0);
        for (QPoint& p : track)
            p += QPoint(5, 0); // a hand a little beside the model, still accepted
        const QImage before = view.grab().toImage();

        traceWithMouse(view, track);
        QTest::qWait(600); // well past the ink's fade

        QCOMPARE(view.ownLines().size(), std::size_t(1));
        const QImage after = view.grab().toImage();
        int pencil = 0;
        for (const QPoint& p : track) {
            const QColor c = after.pixelColor(p);
            // Pencil grey over the paper or the ink, not the board as it was.
            if (c != before.pixelColor(p) && std::abs(c.red() - c.blue()) < 30)
                ++pencil;
        }
        QVERIFY2(pencil > track.size() * 8 / 10, qPrintable(QString::number(pencil)));
    }

    void firstMiss_showsAGentleSignWhereItWentWrong_data() {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("drawn backwards: at the start") << true;
        QTest::newRow("begun far away: at the start") << false;
    }
    void firstMiss_showsAGentleSignWhereItWentWrong() {
        QFETCH(bool, backwards);
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'し');
        QSignalSpy checked(&view, &PracticeView::strokeChecked);
        QList<QPoint> track = penTrack(view, 0, backwards);
        if (!backwards)
            track.prepend(QPoint(470, 330));
        const QPointF start =
            strokes::boxToTarget(PracticeView::kWritingBox).map(view.character()->stroke(0).start());
        const QImage board = view.grab().toImage();

        traceWithMouse(view, track);
        QTest::qWait(500); // the missed pencil gone

        QCOMPARE(outcomeOf(checked, 0), Outcome::Missed);
        QVERIFY(view.showsMissSign());
        QCOMPARE(view.demonstratingStroke(), -1); // no hint yet
        // The sign's ring lies round the stroke's start.
        const QImage shown = view.grab().toImage();
        int changed = 0;
        for (int a = 0; a < 360; a += 10) {
            const QPoint p =
                (start + QPointF(std::cos(a * M_PI / 180), std::sin(a * M_PI / 180)) * 14).toPoint();
            changed += shown.pixel(p) != board.pixel(p);
        }
        QVERIFY2(changed >= 12, qPrintable(QString::number(changed)));
        saveShot(w, "practice-miss-sign.png");
        // The next try clears it.
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 200));
        QVERIFY(!view.showsMissSign());
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 200));
    }

    // The praise says how it went: the word, and a star per stroke filled for those done alone.
    void praise_tellsHowItWent() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'こ');
        QSignalSpy ended(&view, &PracticeView::demonstrationFinished);
        const QList<QPoint> backwards = penTrack(view, 0, true);
        for (int miss = 0; miss < 3; ++miss) {
            traceWithMouse(view, backwards);
            if (miss > 0)
                QVERIFY(ended.wait(5000));
        }
        QCOMPARE(view.doneStrokes(), 1); // drawn for the child
        traceWithMouse(view, penTrack(view, 1));

        QVERIFY(view.finished());
        QCOMPARE(view.doneAlone(), 1);
        QCOMPARE(view.praise(), u"できたね"_qs);
        QTest::qWait(950);
        saveShot(w, "practice-praise-helped.png");
    }

    void reversedStroke_hintAfterTheSecondMiss_drawnForTheChildAfterTheThird() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'か');
        QSignalSpy checked(&view, &PracticeView::strokeChecked);
        QSignalSpy started(&view, &PracticeView::demonstrationStarted);
        QSignalSpy ended(&view, &PracticeView::demonstrationFinished);
        const QList<QPoint> backwards = penTrack(view, 0, true);

        traceWithMouse(view, backwards);
        QCOMPARE(outcomeOf(checked, 0), Outcome::Missed);
        QCOMPARE(started.size(), 0);

        traceWithMouse(view, backwards);
        QCOMPARE(outcomeOf(checked, 1), Outcome::MissedHint);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).toInt(), 0);
        QCOMPARE(started.at(0).at(1).toBool(), false);
        QTest::qWait(800); // the pencil faded, the stroke half drawn
        saveShot(w, "practice-hint.png");
        QVERIFY(ended.wait(5000));
        QCOMPARE(view.doneStrokes(), 0); // the child tries again
        QCOMPARE(view.session()->currentStroke(), 0);

        traceWithMouse(view, backwards);
        QCOMPARE(outcomeOf(checked, 2), Outcome::DrawnForChild);
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.at(1).at(1).toBool(), true);
        QVERIFY(ended.wait(5000));
        QCOMPARE(view.doneStrokes(), 1); // drawn for the child: practice goes on
        QCOMPARE(view.session()->currentStroke(), 1);

        traceWithMouse(view, penTrack(view, 1));
        QCOMPARE(outcomeOf(checked, 3), Outcome::Accepted);
    }

    void pointerInput_duringTheHint_isIgnored() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'し');
        QSignalSpy checked(&view, &PracticeView::strokeChecked);
        const QList<QPoint> backwards = penTrack(view, 0, true);
        traceWithMouse(view, backwards);
        traceWithMouse(view, backwards);
        QCOMPARE(view.demonstratingStroke(), 0);

        traceWithMouse(view, penTrack(view, 0));

        QCOMPARE(checked.size(), 2);
    }

    // A touch that does not move is no stroke: nothing is checked, nothing counts as a miss.
    void tapOnTheBoard_isNoAttempt() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'こ');
        QSignalSpy checked(&view, &PracticeView::strokeChecked);

        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(150, 100));
        traceWithMouse(view, {QPoint(150, 100), QPoint(151, 101)});

        QCOMPARE(checked.size(), 0);
        QCOMPARE(view.session()->missesOnCurrent(), 0);
    }

    // The board hands a right click to the panel, whose menu ends practice.
    void rightClickOnTheBoard_opensThePanelMenu_whichEndsPractice() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'こ');
        QMenu* menu = w.form.findChild<QMenu*>("panelMenu");
        QVERIFY(menu);

        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(150, 100),
                                view.mapToGlobal(QPoint(150, 100)));
        QCoreApplication::sendEvent(&view, &event);

        QTRY_VERIFY(menu->isVisible());
        QVERIFY(action(w, "endPracticeAction")->isEnabled());
        QVERIFY(action(w, "practiceAction")->isEnabled()); // again, from the first stroke
        action(w, "endPracticeAction")->trigger();
        menu->close();
        QVERIFY(!w.form.practice().active());
    }

    void playButton_duringPractice_leavesItAndPlays() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'か');
        QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
        QCOMPARE(w.form.fileCheck(), 2);

        QTest::mouseClick(w.play, Qt::LeftButton);

        QVERIFY(!view.isVisible());
        QVERIFY(!w.form.practice().active());
        QCOMPARE(w.form.mpStChk(), 1);
        QVERIFY(!w.play->isEnabled());
        QVERIFY(w.player->isPlaying());
        QVERIFY(QFileInfo::exists("temp2.wmv"));
        QVERIFY(!action(w, "practiceAction")->isEnabled()); // not while a clip plays
        QVERIFY(notified.wait(10000));
        QCOMPARE(w.form.fileCheck(), 1);
        QVERIFY(w.play->isEnabled());
    }

    void againEntry_duringPractice_leavesItAndPlays() {
        Window w(fixtureClips().directory());
        QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
        w.press(positionOf(u'あ'));
        QVERIFY(notified.wait(10000));
        PracticeView& view = practiceOn(w, u'あ');
        QVERIFY(view.isVisible());

        action(w, "againAction")->trigger();

        QVERIFY(w.player->isPlaying());
        QVERIFY(!w.form.practice().active());
    }

    void practiceEntry_whileAClipPlays_doesNothing() {
        Window w(fixtureClips().directory());
        w.press(positionOf(u'あ'));
        QVERIFY(w.player->isPlaying());

        action(w, "practiceAction")->trigger();

        QVERIFY(!w.form.practice().active());
    }

    void selectionChange_restartsOnTheNewCharacter() {
        Window w(fixtureClips().directory());
        PracticeView& view = practiceOn(w, u'あ');
        traceWithMouse(view, penTrack(view, 0));
        QCOMPARE(view.doneStrokes(), 1);

        w.list->setCurrentRow(positionOf(u'ぬ'));

        QVERIFY(view.isVisible());
        QCOMPARE(view.character()->character(), u'ぬ');
        QCOMPARE(view.doneStrokes(), 0);
        QCOMPARE(view.session()->currentStroke(), 0);
        QCOMPARE(view.session()->strokeCount(), 2);
    }

    void escape_endsPractice_andThePanelShowsWhatItShowedBefore() {
        Window w(fixtureClips().directory());
        QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
        w.press(positionOf(u'け'));
        QVERIFY(notified.wait(10000));
        const QImage before = w.panel->grab().toImage();
        QApplication::setActiveWindow(&w.form);
        QVERIFY(QTest::qWaitForWindowActive(&w.form));

        QTest::keyClick(&w.form, Qt::Key_T, Qt::ControlModifier); // the shortcut enters practice
        QVERIFY(w.form.practice().active());
        QVERIFY(w.panel->grab().toImage() != before);
        QTest::keyClick(&w.form, Qt::Key_Escape);

        QVERIFY(!w.form.practice().active());
        QCOMPARE(w.panel->grab().toImage(), before);
        QVERIFY(!action(w, "endPracticeAction")->isEnabled());
    }

private:
    std::optional<testsupport::TemporaryWorkingFolder> m_folder;
};

QTEST_MAIN(TestPracticeWindow)
#include "tst_practicewindow.moc"
