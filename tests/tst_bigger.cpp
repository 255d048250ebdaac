// "おおきく" on the real window: F11 (and the panel menu's entry) scales the whole window as it is and back
// exactly to its form; at twice the size the clip plays at its own size, the practice board takes strokes
// drawn at the bigger size, and the idle panel's targets grow with it.
//
// With KT_WINDOW_SHOTS set to a folder, the window at 2x is saved there (the picture in docs/).
#include <optional>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "app/Practice.h"
#include "app/PracticeView.h"
#include "app/WindowScale.h"
#include "catalogue/Catalogue.h"
#include "playback/MediaPlayer.h"
#include "practice/Curve.h"
#include "practice/Session.h"
#include "strokes/Renderer.h"
#include "support/PlayWindow.h"

using testsupport::FixtureClip;
using testsupport::FixtureClips;
using Window = testsupport::PlayWindow;

namespace {

// Encodes the clips on the first call and keeps them for the whole run. The resource directories
// hold views into these bytes, so the object must outlive every window built over it, which the
// static storage ensures.
const FixtureClips& fixtureClips() {
    static const FixtureClips clips({}, FixtureClips::longClip());
    return clips;
}

// The form's own places and sizes, at 1x.
const QList<std::pair<QString, QRect>> kForm{{"Label1", QRect(189, 8, 333, 13)},
                                             {"Button1", QRect(6, 52, 87, 45)},
                                             {"Panel1", QRect(98, 36, 512, 360)},
                                             {"lbHira", QRect(8, 402, 620, 147)},
                                             {"Button2", QRect(553, 6, 75, 25)}};

// Scales each coordinate and each length separately, with halves rounded away from zero. At 1.5,
// Label1's 333 x 13 at (189, 8) becomes 500 x 20 at (284, 12), from 499.5, 19.5, 283.5 and 12.
QRect times(const QRect& r, double f) {
    return QRect(QPoint(int(std::lround(r.x() * f)), int(std::lround(r.y() * f))),
                 QSize(int(std::lround(r.width() * f)), int(std::lround(r.height() * f))));
}

// Everything a person sees of the layout, checked at `factor`.
void checkLayoutAt(Window& w, double factor) {
    QCOMPARE(w.form.size(), times(QRect(0, 0, 643, 567), factor).size());
    // Equal limits mean the window cannot be resized by hand at either factor, so they must move
    // together with the size.
    QCOMPARE(w.form.minimumSize(), w.form.maximumSize());
    for (const auto& [name, geometry] : kForm)
        QCOMPARE(w.form.findChild<QWidget*>(name)->geometry(), times(geometry, factor));
    QCOMPARE(w.form.findChild<QWidget*>("Button1")->font().pixelSize(), int(std::lround(11 * factor)));
    QCOMPARE(w.list->font().pixelSize(), int(std::lround(16 * factor)));
    QCOMPARE(w.list->itemHeight(), int(std::lround(19 * factor)));
    QCOMPARE(w.list->rowsPerColumn(), 7);
    // Every entry has to be visible without scrolling. Rounding matters here: at 1.5 a row is 29
    // high (from 28.5), so seven rows take 203 of the list's 221 pixels.
    for (int row = 0; row < w.list->count(); ++row)
        QVERIFY(w.list->viewport()->rect().contains(w.list->visualItemRect(w.list->item(row))));
    auto* play = w.form.findChild<QPushButton*>("Button1");
    // Text width need not grow in exact step with the font's pixel size, so the fit is measured
    // anew at each factor.
    QVERIFY(play->fontMetrics().horizontalAdvance(play->text()) <= play->width() - 4);
    auto* title = w.form.findChild<QLabel*>("Label1");
    QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->width());
}

// Gives the mouse positions, in the view's pixels, that follow stroke k. The pen path is mapped
// into the writing box at 1x and then multiplied by scale. The view must already show a character,
// and k must be one of its strokes.
QList<QPoint> penTrack(const PracticeView& view, int k, double scale) {
    const QTransform toView = strokes::boxToTarget(PracticeView::kWritingBox);
    std::vector<QPointF> path;
    for (const QPointF& p : view.character()->stroke(k).penPath())
        path.push_back(toView.map(p) * scale);
    QList<QPoint> track;
    // Asks for roughly one point every 6 pixels: a path 100 pixels long gives int(16.7) + 1 = 17
    // points. Very short strokes still get three, so there is a move between press and release.
    for (const QPointF& p : practice::resample(path, std::max(3, int(practice::pathLength(path) / 6) + 1)))
        track << p.toPoint();
    return track;
}

} // namespace

// Each test opens its own window over the shared clips. The window is a local of the test, so it
// is gone before cleanup() takes the working folder away.
class TestBigger : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        app::setUpApplication();
        // Called for its effect alone: the encoding is done here, and not during the first test
        // that needs a clip.
        fixtureClips();
    }
    void init() { m_folder.emplace(); }
    void cleanup() { m_folder.reset(); }

    void f11_scalesTheWholeWindow_andBackExactly() {
        Window w(fixtureClips().directory());
        // Shortcuts are matched against the active window, so F11 would do nothing until the
        // window has become active.
        QApplication::setActiveWindow(&w.form);
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
        QAction* bigger = w.form.findChild<QAction*>("biggerAction");
        QVERIFY(bigger && bigger->toolTip().contains("F11"));
        const QImage atOne = w.form.grab().toImage();

        QTest::keyClick(w.list, Qt::Key_F11);

        const double factor = w.form.windowScale().factor();
        // Either factor is accepted, and the layout expected below is worked out from the one in
        // force.
        QVERIFY2(factor == 1.5 || factor == 2.0, qPrintable(QString::number(factor)));
        QCOMPARE(factor, w.form.windowScale().biggerFactor());
        QVERIFY(bigger->isChecked());
        checkLayoutAt(w, factor);

        QTest::keyClick(w.list, Qt::Key_F11);

        QCOMPARE(w.form.windowScale().factor(), 1.0);
        QVERIFY(!bigger->isChecked());
        checkLayoutAt(w, 1.0);
        // Compares every pixel with the picture taken before the first F11, which also catches
        // leftovers that the geometry checks do not measure.
        QCOMPARE(w.form.grab().toImage(), atOne);
    }

    void atTwice_theClipPlaysAtItsOwnSize() {
        Window w(fixtureClips().directory());
        QSignalSpy notified(w.player, &playback::MediaPlayer::notify);
        // Set directly because F11 may lead to 1.5, while the sizes expected below hold at 2 only.
        w.form.windowScale().setFactor(2);
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        const FixtureClip clip = FixtureClips::longClip();

        w.press(3);

        QCOMPARE(w.player->displayRect(), QRect(0, 0, clip.width, clip.height));
        // Frames count from 0, so this waits until at least the third one is on the panel, which
        // shows that the picture advances.
        QTRY_VERIFY(clip.frameShownIn(w.panel->grab().toImage(), w.player->displayRect()) >= 2);
        const QString folder = qEnvironmentVariable("KT_WINDOW_SHOTS");
        if (!folder.isEmpty())
            QVERIFY(w.form.grab().save(folder + "/window-2x.png"));
        // wait() sees only notifications that arrive after it is called, so the steps above have
        // to finish within the clip's two seconds.
        QVERIFY(notified.wait(5000));
        QCOMPARE(notified.count(), 1);
        // The last frame, number 49 of 50, stays on the panel after the end.
        QCOMPARE(clip.frameShownIn(w.panel->grab().toImage(), w.player->displayRect()), clip.frameCount - 1);
        // Back at 1x, the picture is the handler's half size again.
        w.form.windowScale().setFactor(1);
        // No new play is started: the same clip, 160 wide, must shrink to 80 just from the change
        // of factor.
        QCOMPARE(w.player->displayRect(), QRect(0, 0, clip.width / 2, clip.height / 2));
    }

    void atTwice_traceOnTheBiggerBoard_isAccepted() {
        Window w(fixtureClips().directory());
        w.form.windowScale().setFactor(2);
        w.list->setCurrentRow(1); // い
        w.form.findChild<QAction*>("practiceAction")->trigger();
        PracticeView& view = w.form.practice().view();
        QSignalSpy checked(&view, &PracticeView::strokeChecked);
        QCOMPARE(view.size(), QSize(PracticeView::kWidth * 2, PracticeView::kHeight * 2));

        for (int k = 0; k < view.character()->strokeCount(); ++k) {
            // The track is built at scale 2 to match the doubled view. Points at 1x would fall in
            // the wrong place on the board.
            const QList<QPoint> track = penTrack(view, k, 2);
            QTest::mousePress(&view, Qt::LeftButton, {}, track.front());
            for (qsizetype i = 1; i < track.size(); ++i)
                QTest::mouseMove(&view, track[i]);
            QTest::mouseRelease(&view, Qt::LeftButton, {}, track.back());
            // Reads the k-th signal, so each stroke must be reported exactly once and before the
            // next begins. The outcome is the signal's second argument, carried as an int.
            QCOMPARE(static_cast<practice::Session::Outcome>(checked.at(k).at(1).toInt()),
                     practice::Session::Outcome::Accepted);
        }
        QVERIFY(view.finished());
        // The child's line is kept in the board's own pixels.
        QCOMPARE(view.ownLines().front().front(), QPointF(penTrack(view, 0, 2).front()) / 2);
    }

    void atTwice_theIdleTargetsGrowWithTheWindow() {
        Window w(fixtureClips().directory());
        QWidget* watch = w.form.findChild<QWidget*>("watchTarget");
        // Measured in the panel's coordinates, and before the factor changes, because the same
        // widget is measured again afterwards.
        const QRect atOne = QRect(watch->mapTo(w.panel, QPoint()), watch->size());

        w.form.windowScale().setFactor(2);

        const QRect atTwo = QRect(watch->mapTo(w.panel, QPoint()), watch->size());
        // Two pixels are allowed because each size is rounded by itself: a width of 10.4 is 10 at
        // 1x but 21 at 2x, one more than twice 10.
        QVERIFY(std::abs(atTwo.width() - 2 * atOne.width()) <= 2);
        QVERIFY(std::abs(atTwo.left() - 2 * atOne.left()) <= 2);
        QVERIFY(w.panel->rect().contains(atTwo));
    }

private:
    // Optional because the test object lives for the whole run, while each test needs a fresh
    // folder.
    std::optional<testsupport::TemporaryWorkingFolder> m_folder;
};

QTEST_MAIN(TestBigger)
#include "tst_bigger.moc"
