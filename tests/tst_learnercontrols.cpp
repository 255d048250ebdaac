// The learner's controls on the real window: touching the picture pauses, resumes and plays; the panel
// menu's entries are enabled exactly when they can act; the shortcuts reach the same actions and leave the
// list and the buttons their own keys; closing while paused ends as closing during a play does.
#include <optional>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "app/PanelMenu.h"
#include "app/PicturePanel.h"
#include "catalogue/Catalogue.h"
#include "playback/MediaPlayer.h"
#include "support/ErrorBoxWatcher.h"
#include "support/FixtureClip.h"
#include "support/Notifications.h"
#include "support/PlayWindow.h"

using playback::Notification;
using testsupport::FixtureClip;
using testsupport::FixtureClips;
using Window = testsupport::PlayWindow;

namespace {

constexpr int kMarked = 0; // a two-second clip with three strokes
constexpr int kPlain = 1;  // a two-second clip without markers

FixtureClip markedClip() {
    FixtureClip clip = FixtureClips::longClip();
    clip.markersMs = {400, 1000, 1600};
    return clip;
}

const FixtureClips& fixtureClips() {
    static const FixtureClips instance({{kMarked, markedClip()}, {kPlain, FixtureClips::longClip()}});
    return instance;
}

QAction* action(Window& w, const char* name) {
    return w.form.findChild<QAction*>(name);
}

QMenu* panelMenu(Window& w) {
    return w.form.findChild<QMenu*>("panelMenu");
}

const QStringList kEntries{"pauseAction",  "previousStrokeAction", "nextStrokeAction",
                           "slowerAction", "normalSpeedAction",    "againAction"};

// The names of the entries that are enabled, in menu order.
QStringList enabledEntries(Window& w) {
    QStringList names;
    for (const QString& name : kEntries) {
        if (action(w, qPrintable(name))->isEnabled())
            names << name;
    }
    return names;
}

using testsupport::notifications;

void clickPanel(Window& w) {
    QTest::mouseClick(w.panel, Qt::LeftButton, {}, w.panel->rect().center());
}

// Window shortcuts reach only the active window.
bool activate(Window& w) {
    QApplication::setActiveWindow(&w.form);
    return QTest::qWaitForWindowActive(&w.form);
}

int frameInPanel(Window& w, const FixtureClip& clip) {
    return clip.frameShownIn(w.panel->grab().toImage(), w.player->displayRect());
}

} // namespace

class TestLearnerControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelClick_duringPlay_pausesAndResumes();
    void panelClick_whenIdle_playsThroughTheButtonsHandler_data();
    void panelClick_whenIdle_playsThroughTheButtonsHandler();
    void menu_enablesWhatCanAct_data();
    void menu_enablesWhatCanAct();
    void menu_showsHiraganaCaptionsWithKeysInTooltips();
    void stepping_landsOnStrokeStartsWithoutEndingThePlay_data();
    void stepping_landsOnStrokeStartsWithoutEndingThePlay();
    void menu_clickOnAGreyEntry_closesIt();
    void menu_addedEntry_actsOnlyWhenItCan();
    void menu_opens_data();
    void menu_opens();
    void shortcuts_reachTheSameActions();
    void shortcuts_leaveTheControlsTheirKeys();
    void listKeys_duringPlay_moveTheSelection_data();
    void listKeys_duringPlay_moveTheSelection();
    void speed_lastsForLaterPlays();
    void close_whilePaused_stopsAndReleasesQuietly();

private:
    std::optional<testsupport::TemporaryWorkingFolder> m_folder;
};

void TestLearnerControls::initTestCase() {
    app::setUpApplication();
    fixtureClips();
}

void TestLearnerControls::init() {
    m_folder.emplace();
}

void TestLearnerControls::cleanup() {
    m_folder.reset();
}

void TestLearnerControls::panelClick_duringPlay_pausesAndResumes() {
    Window w(fixtureClips().directory());
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
    w.press(kMarked);
    QTRY_VERIFY(frameInPanel(w, markedClip()) >= 2);

    clickPanel(w);
    const int pausedAt = frameInPanel(w, markedClip());
    const double position = w.player->position();

    QVERIFY(w.player->isPaused());
    QVERIFY(!notified.wait(300));
    QCOMPARE(frameInPanel(w, markedClip()), pausedAt);
    QCOMPARE(w.player->position(), position);
    QVERIFY(!w.play->isEnabled());

    clickPanel(w);

    QVERIFY(w.player->isPlaying() && !w.player->isPaused());
    QVERIFY(notified.wait(5000));
    QCOMPARE(notified.count(), 1);
    QCOMPARE(notified.front().front().value<Notification>(), Notification::Successful);
    QCOMPARE(frameInPanel(w, markedClip()), markedClip().frameCount - 1);
    QVERIFY(w.play->isEnabled());
    QCOMPARE(w.form.fileCheck(), 1);
}

// Clicks on the idle panel and presses of the button, in any mix, are the same play command.
void TestLearnerControls::panelClick_whenIdle_playsThroughTheButtonsHandler_data() {
    QTest::addColumn<QString>("gestures"); // p: click on the panel, b: press of the button
    QTest::newRow("one click") << "p";
    QTest::newRow("two clicks") << "pp";
    QTest::newRow("button, then click") << "bp";
    QTest::newRow("click, button, click") << "pbp";
}

void TestLearnerControls::panelClick_whenIdle_playsThroughTheButtonsHandler() {
    QFETCH(QString, gestures);
    Window w(fixtureClips().directory());
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
    w.list->setCurrentRow(kMarked);

    for (int i = 0; i < gestures.size(); ++i) {
        const QString written = i % 2 == 0 ? "temp2.wmv" : "temp1.wmv";
        QFile::remove(written);
        if (gestures[i] == 'p')
            clickPanel(w);
        else
            QTest::mouseClick(w.play, Qt::LeftButton);

        QCOMPARE(testsupport::readWholeFile(written), fixtureClips().bytes(kMarked));
        QCOMPARE(w.form.mpStChk(), 1);
        QVERIFY(!w.play->isEnabled());
        QVERIFY(w.player->isPlaying());
        QVERIFY(notified.wait(5000));
        QVERIFY(w.play->isEnabled());
        QCOMPARE(w.form.fileCheck(), i % 2 == 0 ? 1 : 2);
    }
    QCOMPARE(notified.count(), gestures.size());
}

void TestLearnerControls::menu_enablesWhatCanAct_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("during");
    QTest::addColumn<QStringList>("paused");
    QTest::addColumn<QStringList>("after");
    const QStringList all = kEntries;
    QTest::newRow("clip with strokes") << kMarked << QStringList{"slowerAction"}
                                       << QStringList{"pauseAction", "previousStrokeAction",
                                                      "nextStrokeAction", "slowerAction", "againAction"}
                                       << QStringList{"pauseAction", "previousStrokeAction",
                                                      "nextStrokeAction", "slowerAction", "againAction"}
                                       << QStringList{"slowerAction", "againAction"};
    QTest::newRow("clip without markers")
        << kPlain << QStringList{"slowerAction"} << QStringList{"pauseAction", "slowerAction", "againAction"}
        << QStringList{"pauseAction", "slowerAction", "againAction"}
        << QStringList{"slowerAction", "againAction"};
}

void TestLearnerControls::menu_enablesWhatCanAct() {
    QFETCH(int, entry);
    QFETCH(QStringList, before);
    QFETCH(QStringList, during);
    QFETCH(QStringList, paused);
    QFETCH(QStringList, after);
    Window w(fixtureClips().directory());
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);

    const QStringList atStart = enabledEntries(w);
    w.press(entry);
    const QStringList whilePlaying = enabledEntries(w);
    clickPanel(w);
    const QStringList whilePaused = enabledEntries(w);
    clickPanel(w);
    QVERIFY(notified.wait(5000));
    const QStringList atEnd = enabledEntries(w);
    action(w, "slowerAction")->trigger();
    action(w, "slowerAction")->trigger();
    const QStringList slowest = enabledEntries(w);
    w.player->setSpeed(1.0);

    QCOMPARE(atStart, before);
    QCOMPARE(whilePlaying, during);
    QCOMPARE(whilePaused, paused);
    QCOMPARE(atEnd, after);
    // At half speed there is nothing slower, and normal speed can be restored.
    QCOMPARE(slowest, (QStringList{"normalSpeedAction", "againAction"}));
}

void TestLearnerControls::menu_showsHiraganaCaptionsWithKeysInTooltips() {
    Window w(fixtureClips().directory());
    QStringList captions;
    QVERIFY(panelMenu(w)->toolTipsVisible());
    for (QAction* entry : panelMenu(w)->actions()) {
        if (entry->isSeparator())
            continue;
        captions << entry->text();
        QVERIFY2(!entry->shortcut().isEmpty(), qPrintable(entry->text()));
        // The key for a grown-up in the tooltip; the caption a child reads has none.
        QVERIFY(!entry->isShortcutVisibleInContextMenu());
        QVERIFY2(entry->toolTip().contains(entry->shortcut().toString(QKeySequence::NativeText)),
                 qPrintable(entry->toolTip()));
        QVERIFY(entry->toolTip().startsWith(entry->text()));
    }
    QCOMPARE(captions,
             (QStringList{"とめる／つづける", "◀ もどる", "すすむ ▶", "ゆっくり", "ふつうの はやさ",
                          "もういちど", "なぞってみる", "なぞるのを やめる", "かいてみる", "かくのを やめる",
                          "とめ・はね・はらい も みる", "れんしゅうシート",
                          "れんしゅうシート（この ぎょう ぜんぶ）", "れんしゅうシート（81もじ ぜんぶ）",
                          "おおきく", "できた ひょう", "きろくを けす"}));
}

// Stepping from the opening pause with すすむ (n) and もどる (p): where the picture lands, paused, and the
// play still pending however far it goes, so the step entries stay usable.
void TestLearnerControls::stepping_landsOnStrokeStartsWithoutEndingThePlay_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("landsMs"); // -1: the clip's end
    QTest::newRow("next in the opening pause: stroke 1") << "n" << 400;
    QTest::newRow("next twice: stroke 2") << "nn" << 1000;
    QTest::newRow("back in the opening pause: stroke 1, not the bare start") << "p" << 400;
    QTest::newRow("back from stroke 2: stroke 1") << "nnp" << 400;
    QTest::newRow("back from stroke 1 stays there") << "np" << 400;
    QTest::newRow("past the last stroke: the finished character") << "nnnn" << -1;
    QTest::newRow("further past the end stays there") << "nnnnnn" << -1;
    QTest::newRow("past the end and back: the last stroke") << "nnnnp" << 1600;
    QTest::newRow("past the end and all the way back") << "nnnnpppppp" << 400;
}

void TestLearnerControls::stepping_landsOnStrokeStartsWithoutEndingThePlay() {
    QFETCH(QString, steps);
    QFETCH(int, landsMs);
    Window w(fixtureClips().directory());
    QVERIFY(activate(w));
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
    w.press(kMarked);
    w.list->setFocus();
    QVERIFY(w.player->position() < 0.3); // still in the opening pause

    for (const QChar step : steps)
        QTest::keyClick(w.list, step == 'n' ? Qt::Key_L : Qt::Key_J, Qt::ControlModifier);

    QVERIFY(w.player->isPlaying() && w.player->isPaused());
    const FixtureClip clip = markedClip();
    const int frame = frameInPanel(w, clip);
    if (landsMs < 0) {
        QVERIFY(w.player->position() >= 1.9);
        QCOMPARE(frame, clip.frameCount - 1);
    } else {
        QCOMPARE(std::lround(w.player->position() * 1000), long(landsMs));
        QCOMPARE(frame, landsMs * clip.fps / 1000); // the picture of that moment
    }
    QVERIFY(action(w, "previousStrokeAction")->isEnabled());
    QVERIFY(action(w, "nextStrokeAction")->isEnabled());
    QVERIFY(!notified.wait(200));
    // Going on from there ends the play as usual, with its one notification.
    clickPanel(w);
    QVERIFY(notified.wait(5000));
    QCOMPARE(notified.count(), 1);
    QVERIFY(w.play->isEnabled());
}

void TestLearnerControls::menu_clickOnAGreyEntry_closesIt() {
    Window w(fixtureClips().directory());
    QVERIFY(activate(w));
    QMenu* menu = panelMenu(w);
    w.form.Panel1ContextPopup(w.panel->mapToGlobal(w.panel->rect().center()));
    QTRY_VERIFY(menu->isVisible());
    QAction* pause = action(w, "pauseAction");
    QVERIFY(!pause->isEnabled()); // nothing plays

    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(pause).center());

    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(!w.player->isPlaying());
}

void TestLearnerControls::menu_addedEntry_actsOnlyWhenItCan() {
    // How a later feature adds its entry: one call, shown last with its shortcut, and acting only when
    // it can, from the menu and from its shortcut alike. (A stand-in entry, on a key no entry uses.)
    Window w(fixtureClips().directory());
    QVERIFY(activate(w));
    auto* menu = w.form.findChild<PanelMenu*>();
    QVERIFY(menu);
    bool canAct = false;
    int acted = 0;
    QAction* entry = menu->addEntry(
        "laterAction", "あとの きのう", {QKeySequence(Qt::CTRL | Qt::Key_Y)}, [&] { ++acted; },
        [&] { return canAct; });

    QCOMPARE(panelMenu(w)->actions().last(), entry);
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    QVERIFY(!entry->isEnabled());
    QTest::keyClick(w.list, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(acted, 0);
    canAct = true;
    menu->refresh();
    QVERIFY(entry->isEnabled());
    QTest::keyClick(w.list, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(acted, 1);
    // Acting asks again: an entry whose moment has passed since the last refresh does nothing.
    canAct = false;
    entry->trigger();
    QCOMPARE(acted, 1);
    QVERIFY(!entry->isEnabled());
}

void TestLearnerControls::menu_opens_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("right click on the panel") << "right";
    QTest::newRow("long press on the panel") << "hold";
    QTest::newRow("Menu key") << "menukey";
    QTest::newRow("Shift+F10") << "shiftf10";
}

void TestLearnerControls::menu_opens() {
    QFETCH(QString, how);
    Window w(fixtureClips().directory());
    QVERIFY(activate(w));
    w.press(kMarked);
    w.list->setFocus();
    QMenu* menu = panelMenu(w);

    if (how == "right") {
        QContextMenuEvent event(QContextMenuEvent::Mouse, w.panel->rect().center(),
                                w.panel->mapToGlobal(w.panel->rect().center()));
        QCoreApplication::sendEvent(w.panel, &event);
    } else if (how == "hold") {
        QTest::mousePress(w.panel, Qt::LeftButton, {}, w.panel->rect().center());
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseRelease(w.panel, Qt::LeftButton, {}, w.panel->rect().center());
    } else if (how == "menukey") {
        QTest::keyClick(w.list, Qt::Key_Menu);
    } else {
        QTest::keyClick(w.list, Qt::Key_F10, Qt::ShiftModifier);
    }

    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!w.player->isPaused()); // opening the menu is not a click on the picture
    menu->close();
}

void TestLearnerControls::shortcuts_reachTheSameActions() {
    Window w(fixtureClips().directory());
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
    QVERIFY(activate(w));
    w.press(kMarked);
    w.list->setFocus();
    const int row = w.list->currentRow();

    QTest::keyClick(w.list, Qt::Key_K, Qt::ControlModifier);
    const bool pausedByKey = w.player->isPaused();
    QTest::keyClick(w.list, Qt::Key_K, Qt::ControlModifier);
    const bool resumedByKey = w.player->isPlaying() && !w.player->isPaused();
    w.player->pause();
    w.player->seek(0.0);
    QTest::keyClick(w.list, Qt::Key_L, Qt::ControlModifier); // on to the first stroke's start
    QTRY_VERIFY(w.player->isPaused());
    const double atFirst = w.player->position();
    QTest::keyClick(w.list, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(w.player->isPaused());
    const double atSecond = w.player->position();
    QTest::keyClick(w.list, Qt::Key_J, Qt::ControlModifier);
    const double backAtFirst = w.player->position();
    QTest::keyClick(w.list, Qt::Key_Minus, Qt::ControlModifier);
    const double slower = w.player->speed();
    QTest::keyClick(w.list, Qt::Key_Minus, Qt::ControlModifier);
    const double slowest = w.player->speed();
    QTest::keyClick(w.list, Qt::Key_0, Qt::ControlModifier);
    const double normal = w.player->speed();
    QTest::keyClick(w.list, Qt::Key_R, Qt::ControlModifier); // again: from the start, playing
    const bool againPlaying = w.player->isPlaying() && !w.player->isPaused() && w.player->position() < 0.3;

    QVERIFY(pausedByKey);
    QVERIFY(resumedByKey);
    QCOMPARE(std::lround(atFirst * 1000), 400L);
    QCOMPARE(std::lround(atSecond * 1000), 1000L);
    QCOMPARE(std::lround(backAtFirst * 1000), 400L);
    QCOMPARE(slower, 0.75);
    QCOMPARE(slowest, 0.5);
    QCOMPARE(normal, 1.0);
    QVERIFY(againPlaying);
    QCOMPARE(w.list->currentRow(), row); // the list saw none of these keys
    QVERIFY(notified.wait(5000));
    QCOMPARE(notified.count(), 1); // all of it was one play
    // Once the play has ended, "again" presses the play button: the other temporary file.
    QTest::keyClick(w.list, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(QFile::exists("temp1.wmv"));
    QVERIFY(w.player->isPlaying());
}

void TestLearnerControls::shortcuts_leaveTheControlsTheirKeys() {
    // Keys the list and the buttons use themselves, and bare keys that the list's search takes.
    QList<QKeySequence> reserved;
    for (const int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End,
                          Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter,
                          Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Escape}) {
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
              Qt::KeyboardModifiers(Qt::ControlModifier),
              Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier)})
            reserved << QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
    }
    reserved << QKeySequence::SelectAll << QKeySequence::Copy;
    Window w(fixtureClips().directory());

    for (QAction* windowAction : w.form.actions()) {
        for (const QKeySequence& shortcut : windowAction->shortcuts()) {
            // Escape ends tracing or writing: each entry is enabled only while its board has the panel, and a
            // disabled entry's shortcut leaves the key to the control with the focus.
            if ((windowAction->objectName() == "endPracticeAction" ||
                 windowAction->objectName() == "endWriteAction") &&
                shortcut == QKeySequence(Qt::Key_Escape)) {
                QVERIFY(!windowAction->isEnabled());
                continue;
            }
            QVERIFY2(!reserved.contains(shortcut), qPrintable(shortcut.toString()));
            const QKeyCombination key = shortcut[0];
            const bool bareCharacter = key.keyboardModifiers() == Qt::NoModifier &&
                                       key.key() >= Qt::Key_Space && key.key() <= Qt::Key_AsciiTilde;
            QVERIFY2(!bareCharacter, qPrintable(shortcut.toString()));
        }
    }
}

void TestLearnerControls::listKeys_duringPlay_moveTheSelection_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Down") << int(Qt::Key_Down) << 8 << 9;
    QTest::newRow("Up") << int(Qt::Key_Up) << 8 << 7;
    QTest::newRow("Right") << int(Qt::Key_Right) << 8 << 15;
    QTest::newRow("Left") << int(Qt::Key_Left) << 8 << 1;
    QTest::newRow("Home") << int(Qt::Key_Home) << 8 << 0;
    QTest::newRow("End") << int(Qt::Key_End) << 8 << 80;
}

void TestLearnerControls::listKeys_duringPlay_moveTheSelection() {
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    Window w(fixtureClips().directory());
    QVERIFY(activate(w));
    w.press(kMarked);
    w.list->setCurrentRow(from);
    w.list->setFocus();

    QTest::keyClick(w.list, Qt::Key(key));

    QCOMPARE(w.list->currentRow(), to);
    QVERIFY(w.player->isPlaying() && !w.player->isPaused());
}

void TestLearnerControls::speed_lastsForLaterPlays() {
    // Every press opens its clip afresh; the speed chosen before stays (the device's schedule at a given
    // speed is checked in the device's own tests).
    Window w(fixtureClips().directory());
    QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
    action(w, "slowerAction")->trigger();
    QList<double> speeds;

    for (const int entry : {kPlain, kMarked}) {
        w.press(entry);
        speeds << w.player->speed();
        w.player->stop();
        QVERIFY(notified.wait(1000));
    }

    QCOMPARE(speeds, (QList<double>{0.75, 0.75}));
    QCOMPARE(w.player->speed(), 0.75);
}

void TestLearnerControls::close_whilePaused_stopsAndReleasesQuietly() {
    ErrorBoxWatcher errors;
    auto w = std::make_unique<Window>(fixtureClips().directory());
    QSignalSpy notified(w->player, &playback::MediaPlayer::notify);
    w->press(kMarked);
    clickPanel(*w);
    QVERIFY(w->player->isPaused());

    w->form.close();

    QVERIFY(!w->player->isOpen());
    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        QVERIFY(!w->form.clipTable().isOpen(i));
    QVERIFY(notified.wait(1000)); // the stop's notification, if delivered before the end, does no harm
    QCOMPARE(notifications(notified), QList{Notification::Aborted});
    w.reset();
    QCOMPARE(testsupport::readWholeFile("temp2.wmv"), fixtureClips().bytes(kMarked)); // outlives the window
    QVERIFY(errors.shown().isEmpty());
}

QTEST_MAIN(TestLearnerControls)
#include "tst_learnercontrols.moc"
