// The picture panel as a child meets it, on the real window with mouse, touch and keys: the selected
// character waits pale in the panel with its stroke count and large targets (みる plays through the play
// button's own handler, なぞる traces); the picture follows the selection (a paused clip ends as a stop does
// when another character is chosen, a running one carries on); the pause and speed signs; and what a screen
// reader hears of the panel.
//
// With KT_WINDOW_SHOTS set to a folder, the window is saved there idle and paused (the pictures in docs/).
#include <memory>
#include <optional>

#include <QAccessible>
#include <QAction>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QtTest>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "app/IdlePanel.h"
#include "app/PanelFace.h"
#include "app/PanelSigns.h"
#include "app/PanelTarget.h"
#include "app/Practice.h"
#include "app/PracticeView.h"
#include "catalogue/Catalogue.h"
#include "playback/MediaPlayer.h"
#include "strokes/StrokeLibrary.h"
#include "support/Notifications.h"
#include "support/PlayWindow.h"

using playback::Notification;
using testsupport::FixtureClip;
using testsupport::FixtureClips;
using Window = testsupport::PlayWindow;

namespace {

constexpr int kA = 0;   // あ: a two-second clip with three strokes
constexpr int kI = 1;   // い
constexpr int kPo = 80; // ぽ

FixtureClip markedClip() {
    FixtureClip clip = FixtureClips::longClip();
    clip.markersMs = {400, 1000, 1600};
    return clip;
}

const FixtureClips& fixtureClips() {
    static const FixtureClips instance({{kA, markedClip()}, {kPo, markedClip()}}, FixtureClips::longClip());
    return instance;
}

QWidget* child(Window& w, const char* name) {
    return w.form.findChild<QWidget*>(name);
}

IdlePanel& idle(Window& w) {
    return w.form.panelFace().idle();
}

void clickListEntry(Window& w, int row) {
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {},
                      w.list->visualItemRect(w.list->item(row)).center());
}

void clickPanel(Window& w) {
    QTest::mouseClick(w.panel, Qt::LeftButton, {}, w.panel->rect().center());
}

QString panelName(Window& w) {
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(w.panel);
    return panel ? panel->text(QAccessible::Name) : QString();
}

// Whether `widget` is shown and nothing in the panel lies over it (the clip's video included).
bool seenOnTop(Window& w, QWidget* widget) {
    if (!widget->isVisible())
        return false;
    for (QWidget* level = widget; level != w.panel; level = level->parentWidget()) {
        const QObjectList& siblings = level->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(level) + 1; i < siblings.size(); ++i) {
            auto* above = qobject_cast<QWidget*>(siblings[i]);
            if (above && above->isVisible() && above->geometry().intersects(level->geometry()))
                return false;
        }
    }
    return true;
}

void saveShot(Window& w, const char* name) {
    const QString folder = qEnvironmentVariable("KT_WINDOW_SHOTS");
    if (!folder.isEmpty())
        QVERIFY(w.form.grab().save(folder + "/" + name));
}

int strokeCountOf(int row) {
    return strokes::StrokeLibrary::builtIn().character(catalogue::entryAt(row)).strokeCount();
}

} // namespace

class TestPanelFace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        app::setUpApplication();
        fixtureClips();
    }
    void init() { m_folder.emplace(); }
    void cleanup() { m_folder.reset(); }

    void start_showsTheSelectedCharacterWithLargeTargets() {
        Window w(fixtureClips().directory());
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        const int row = w.list->currentRow();

        QTRY_VERIFY(idle(w).cardShown());
        QVERIFY(idle(w).targetsShown());
        QCOMPARE(idle(w).character()->character(), catalogue::entryAt(row).character);
        QCOMPARE(panelName(w), QStringLiteral("%1: %2 かく")
                                   .arg(QChar(catalogue::entryAt(row).character))
                                   .arg(strokeCountOf(row)));
        const qreal dpi = w.form.logicalDpiX();
        for (const char* name : {"watchTarget", "traceTarget"}) {
            QWidget* target = child(w, name);
            QVERIFY2(target && seenOnTop(w, target), name);
            QVERIFY(target->isEnabled());
            QVERIFY2(target->width() * 25.4 / dpi >= PanelTarget::kMinimumMm, name);
            QVERIFY2(target->height() * 25.4 / dpi >= PanelTarget::kMinimumMm, name);
            // Inside the panel's right margin, clear of the writing box the character is drawn in.
            QVERIFY(target->mapTo(w.panel, QPoint(0, 0)).x() >= int(PracticeView::kWritingBox.right()));
            QVERIFY(w.panel->rect().contains(
                target->geometry().translated(target->mapTo(w.panel, QPoint()) - target->pos())));
        }
        saveShot(w, "idle-panel.png");
    }

    void selection_updatesTheCardAtOnce_data() {
        QTest::addColumn<int>("row");
        QTest::newRow("い, two strokes") << kI;
        QTest::newRow("ぽ, the last entry") << kPo;
        QTest::newRow("５, a digit") << 51;
    }

    void selection_updatesTheCardAtOnce() {
        QFETCH(int, row);
        Window w(fixtureClips().directory());
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        const int first = row == kI ? kA : kI;
        clickListEntry(w, first);
        // The start entry is drawn at random: wait for the card to show the entry clicked, not the start one.
        QTRY_VERIFY(idle(w).cardShown() && idle(w).character() &&
                    idle(w).character()->character() == catalogue::entryAt(first).character);
        const QImage before = idle(w).card().grab().toImage();

        clickListEntry(w, row);

        QTRY_COMPARE(idle(w).character()->character(), catalogue::entryAt(row).character);
        QVERIFY(idle(w).cardShown());
        QVERIFY(idle(w).card().grab().toImage() != before);
        QVERIFY(panelName(w).startsWith(QChar(catalogue::entryAt(row).character)));
        QVERIFY(panelName(w).endsWith(QStringLiteral(" %1 かく").arg(strokeCountOf(row))));
    }

    // みる is a press of the play button: the same file, the same disabled button, one notification each.
    void watchTarget_playsThroughTheButtonsHandler_data() {
        QTest::addColumn<bool>("touch");
        QTest::newRow("mouse") << false;
        QTest::newRow("finger") << true;
    }

    void watchTarget_playsThroughTheButtonsHandler() {
        QFETCH(bool, touch);
        Window w(fixtureClips().directory());
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
        const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
        clickListEntry(w, kA);
        QTRY_VERIFY(idle(w).targetsShown());
        QWidget* watch = child(w, "watchTarget");

        if (touch) {
            const QPoint at = watch->mapTo(w.form.window(), watch->rect().center());
            QTest::touchEvent(w.form.windowHandle(), screen.get()).press(0, at);
            QTest::touchEvent(w.form.windowHandle(), screen.get()).release(0, at);
        } else {
            QTest::mouseClick(watch, Qt::LeftButton, {}, watch->rect().center());
        }

        QTRY_VERIFY(w.player->isPlaying());
        QCOMPARE(testsupport::readWholeFile("temp2.wmv"), fixtureClips().bytes(kA));
        QCOMPARE(w.form.mpStChk(), 1);
        QVERIFY(!w.play->isEnabled());
        QVERIFY(!idle(w).cardShown() && !idle(w).targetsShown()); // nothing covers the clip
        QVERIFY(notified.wait(5000));
        QCOMPARE(notified.count(), 1);
        QVERIFY(w.play->isEnabled());
        QCOMPARE(w.form.fileCheck(), 1);
        QTest::qWait(100);
        QCOMPARE(notified.count(), 1);
    }

    void traceTarget_entersPractice_andLeavingShowsTheSelection() {
        Window w(fixtureClips().directory());
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        clickListEntry(w, kA);
        QTRY_VERIFY(idle(w).targetsShown());
        QWidget* trace = child(w, "traceTarget");

        QTest::mouseClick(trace, Qt::LeftButton, {}, trace->rect().center());

        QVERIFY(w.form.practice().active());
        QCOMPARE(w.form.practice().view().character()->character(), u'あ');
        QCOMPARE(panelName(w), u"なぞる: 1 かくめ"_qs);
        clickListEntry(w, kI);                                      // practice goes on with い
        w.form.findChild<QAction*>("endPracticeAction")->trigger(); // as Escape does
        QVERIFY(!w.form.practice().active());
        QTRY_VERIFY(idle(w).cardShown());
        QCOMPARE(idle(w).character()->character(), u'い');
    }

    void pausedClip_anotherSelection_endsThePlayAsAStopDoes() {
        Window w(fixtureClips().directory());
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
        w.press(kPo);
        QTRY_VERIFY(w.player->position() > 0.2);
        clickPanel(w);
        QVERIFY(w.player->isPaused());

        clickListEntry(w, kA);

        QTRY_COMPARE(notified.count(), 1);
        QCOMPARE(testsupport::notifications(notified).front(), Notification::Aborted);
        QVERIFY(!w.player->isPlaying());
        QVERIFY(w.play->isEnabled());
        QCOMPARE(w.form.fileCheck(), 1);
        QTRY_VERIFY(idle(w).cardShown());
        QCOMPARE(idle(w).character()->character(), u'あ');
        QVERIFY(seenOnTop(w, &idle(w).card()) || seenOnTop(w, child(w, "watchTarget")));
        QVERIFY(!w.form.panelFace().signs().pauseSign().isVisible());
        QTest::qWait(300); // a second notification would have come by now
        QCOMPARE(notified.count(), 1);
        // The next press plays the new character, from the other file.
        QTest::mouseClick(w.play, Qt::LeftButton);
        QCOMPARE(testsupport::readWholeFile("temp1.wmv"), fixtureClips().bytes(kA));
        QVERIFY(notified.wait(5000));
    }

    void runningClip_anotherSelection_changesNothingUntilItEnds() {
        Window w(fixtureClips().directory());
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
        w.press(kPo);

        clickListEntry(w, kA);
        QTest::qWait(50);

        QVERIFY(w.player->isPlaying() && !w.player->isPaused());
        QVERIFY(!idle(w).cardShown());
        QVERIFY(!w.play->isEnabled());
        QVERIFY(notified.wait(5000));
        QCOMPARE(testsupport::notifications(notified).front(), Notification::Successful);
        // Once it has ended, the panel shows the character chosen meanwhile, not the old picture.
        QTRY_VERIFY(idle(w).cardShown());
        QCOMPARE(idle(w).character()->character(), u'あ');
    }

    void finishedClip_ofTheSelection_staysInThePanel() {
        Window w(fixtureClips().directory());
        QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
        w.press(kA);
        QVERIFY(notified.wait(5000));
        QTest::qWait(20);

        QVERIFY(!idle(w).cardShown());
        QCOMPARE(markedClip().frameShownIn(w.panel->grab().toImage(), w.player->displayRect()),
                 markedClip().frameCount - 1);
    }

    void pause_showsItsSignAndAPlaySignToTouch() {
        Window w(fixtureClips().directory());
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
        PanelSigns& signs = w.form.panelFace().signs();
        w.press(kA);
        QTRY_VERIFY(w.player->position() > 0.2);
        QVERIFY(!signs.pauseSign().isVisible());

        clickPanel(w);

        QVERIFY(w.player->isPaused());
        QVERIFY(seenOnTop(w, &signs.pauseSign()));
        QVERIFY(seenOnTop(w, &signs.resumeTarget()));
        QCOMPARE(signs.pauseSign().accessibleName(), u"とまってるよ"_qs);
        // The signs sit in the margins: the clip's picture is still read whole.
        QVERIFY(markedClip().frameShownIn(w.panel->grab().toImage(), w.player->displayRect()) >= 0);
        saveShot(w, "paused-clip.png");
        const double at = w.player->position();

        QTest::mouseClick(&signs.resumeTarget(), Qt::LeftButton, {}, signs.resumeTarget().rect().center());

        QVERIFY(w.player->isPlaying() && !w.player->isPaused());
        QVERIFY(!signs.pauseSign().isVisible() && !signs.resumeTarget().isVisible());
        QTRY_VERIFY(w.player->position() > at);
        QVERIFY(notified.wait(5000));
        QCOMPARE(notified.count(), 1);
    }

    void slowerSpeed_showsTheTortoiseUntilNormal() {
        Window w(fixtureClips().directory());
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QWidget& tortoise = w.form.panelFace().signs().slowSign();
        auto* slower = w.form.findChild<QAction*>("slowerAction");
        auto* normal = w.form.findChild<QAction*>("normalSpeedAction");
        QVERIFY(!tortoise.isVisible());

        slower->trigger();
        QVERIFY(seenOnTop(w, &tortoise)); // shown before the play: the next one will be slow
        w.press(kA);
        QTRY_VERIFY(w.player->position() > 0.1);
        QVERIFY(seenOnTop(w, &tortoise));
        QCOMPARE(tortoise.accessibleName(), u"ゆっくり"_qs);
        normal->trigger();

        QVERIFY(!tortoise.isVisible());
        w.player->setSpeed(1.0);
    }

    void panelDescription_followsTheClipsStrokes() {
        Window w(fixtureClips().directory());
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        auto* next = w.form.findChild<QAction*>("nextStrokeAction");
        w.press(kA);
        clickPanel(w); // paused during the opening pause
        QVERIFY(w.player->isPaused());
        QCOMPARE(panelName(w), u"あ の ひつじゅん、1 かくめ"_qs);

        next->trigger();
        QTRY_VERIFY(w.player->isPaused());
        next->trigger();
        QTRY_VERIFY(w.player->isPaused() && w.player->position() > 0.9);

        QCOMPARE(panelName(w), u"あ の ひつじゅん、2 かくめ"_qs);
    }

private:
    std::optional<testsupport::TemporaryWorkingFolder> m_folder;
};

QTEST_MAIN(TestPanelFace)
#include "tst_panelface.moc"
