// The main window as the user meets it: its form, the list's layout and keys, the start entry, quitting.
#include <QtTest>

#include <QAccessible>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QWindow>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "catalogue/Catalogue.h"
#include "clips/ResourceDirectory.h"
#include "playback/Preload.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"
#include "support/ErrorBoxWatcher.h"

namespace {

// Looks the list up by object name and type among all descendants of the form. findChild returns
// null when either does not match, and the tests use the result at once, so the object name
// "lbHira" and the class must stay as the form sets them.
HiraListBox* listOf(TForm1& form) {
    return form.findChild<HiraListBox*>("lbHira");
}

} // namespace

// Qt Test runs these slots in the order declared here, initTestCase first, and a slot with a _data
// partner once per row. Nearly every test builds its own TForm1, so what carries over between
// tests is only the process itself: the application's settings and the libraries loaded so far.
// The second matters to start_leavesVideoLibrariesForLater, which fails if an earlier test has
// already brought in the video libraries.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void application_hasTitleVersionAndIcon();
    void window_hasFixedDialogFrame();
    void controls_matchTheLayout_data();
    void controls_matchTheLayout();
    void tabOrder_goesListPlayQuit();
    void fonts_areThoseOfTheForm();
    void list_fillsColumnsTopToBottom_data();
    void list_fillsColumnsTopToBottom();
    void list_showsEveryLabelWholeWithoutScrolling();
    void list_keysMoveAlongRowsAndColumns_data();
    void list_keysMoveAlongRowsAndColumns();
    void list_selectionCannotBeEmptied();
    void list_kanaDrawnAndHitInTheMiddleOfItsCell_data();
    void list_kanaDrawnAndHitInTheMiddleOfItsCell();
    void list_drawsDigitsInTheClipsForms_data();
    void list_drawsDigitsInTheClipsForms();
    void list_focusShowsOnTheCurrentCell();
    void list_readsNamesWithoutPadding_data();
    void list_readsNamesWithoutPadding();
    void start_selectsAnEntry();
    void quit_data();
    void quit();
    void clips_openAtCreationAndReleasedAtClose();
    void start_leavesVideoLibrariesForLater();
    void create_missingClip_showsErrorAndLeavesUsableWindow();
};

// Runs once, after QTEST_MAIN has made the QApplication and before the first form is built, so all
// forms below are created in an application set up like this.
void TestMainWindow::initTestCase() {
    app::setUpApplication();
}

void TestMainWindow::application_hasTitleVersionAndIcon() {
    QCOMPARE(QCoreApplication::applicationName(),
             app::applicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(QCoreApplication::applicationVersion(), u"1.0.0.0"_qs);
    QCOMPARE(QGuiApplication::desktopFileName(), u"org.kanatrace50h.kanatrace50h"_qs);
    // The icon is set by a call of its own, made here so that the checks after it do not depend on
    // another test having made it.
    app::setApplicationIcon();
    QVERIFY(!QApplication::windowIcon().isNull());
    // QIcon may return a pixmap smaller than the size asked for, so an exact 256 x 256 shows that
    // the icon can really supply a picture that large.
    QCOMPARE(QApplication::windowIcon().pixmap(QSize(256, 256)).size(), QSize(256, 256));
}

void TestMainWindow::window_hasFixedDialogFrame() {
    TForm1 form;
    form.show();
    // The frame's size and the final position come from the window system, so frameGeometry() can
    // be compared only after the window is on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), u"かなたどり（ひらがな）"_qs);
    QCOMPARE(form.size(), QSize(643, 567));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.windowType(), Qt::Window);
    const QRect screen = form.screen()->availableGeometry();
    // Centred as a whole, frame included; a frame's border may shift it by its own width.
    const QPoint offCentre = form.frameGeometry().center() - screen.center();
    QVERIFY2(qAbs(offCentre.x()) <= 4 && qAbs(offCentre.y()) <= 4, qPrintable(QDebug::toString(offCentre)));
}

// Rectangles are x, y, width, height inside the parent widget. The text column is compared for the
// buttons and the label alone; for the panel and the list it is fetched but not looked at.
void TestMainWindow::controls_matchTheLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label1") << "Label1" << QRect(189, 8, 333, 13) << "Ver.0.01";
    QTest::newRow("Button1") << "Button1" << QRect(6, 52, 87, 45) << u"ひつじゅんをみる"_qs;
    QTest::newRow("Panel1") << "Panel1" << QRect(98, 36, 512, 360) << "";
    QTest::newRow("lbHira") << "lbHira" << QRect(8, 402, 620, 147) << "";
    QTest::newRow("Button2") << "Button2" << QRect(553, 6, 75, 25) << u"おわりにする"_qs;
}

// One body serves all five controls: place and visibility are checked for each, then the casts
// choose the checks that suit the control's type.
void TestMainWindow::controls_matchTheLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    TForm1 form;
    form.show();

    auto* control = form.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        // Two pixels on each side are kept for the button's border: Button1 is 87 wide, so its
        // caption may take up to 83, and Button2 with 75 leaves 71.
        QCOMPARE(button->text(), text);
        // The whole caption is painted inside the button's face.
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width() - 4,
                 qPrintable(QString::number(button->fontMetrics().horizontalAdvance(button->text()))));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        // Only the end of the label is fixed by the table, so the text in front of the version may
        // change without touching this test, as long as it still fits the width.
        QVERIFY(label->text().endsWith(text));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        // The label is 13 pixels high, so a font with a line height of up to 15 passes; the extra
        // two pixels allow for line spacing that carries no ink.
        QVERIFY(label->fontMetrics().height() <= label->height() + 2);
    }
    // QLabel and the list widget are QFrames too, so the cast alone would also let Label1 and
    // lbHira in. The name keeps the check to the panel.
    if (auto* panel = qobject_cast<QFrame*>(control); panel && name == "Panel1") {
        QCOMPARE(panel->frameShadow(), QFrame::Raised);
        QCOMPARE(panel->frameShape(), QFrame::Panel);
    }
}

void TestMainWindow::tabOrder_goesListPlayQuit() {
    TForm1 form;
    form.show();
    // Keyboard focus exists only in an active window. Without this wait focusWidget() could still
    // be null when it is read below.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    HiraListBox* list = listOf(form);
    list->setFocus();

    // Real Tab presses, as a child makes them: from the list one press reaches the play button.
    QStringList order{QApplication::focusWidget()->objectName()};
    // The receiver is looked up again for each press because the one before has moved the focus.
    // Three presses give four names, and the last one shows that the chain closes on the list.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }

    QCOMPARE(order, QStringList({"lbHira", "Button1", "Button2", "lbHira"}));
}

void TestMainWindow::fonts_areThoseOfTheForm() {
    TForm1 form;
    form.show();
    // pixelSize() gives -1 for a font set in points, so these checks also require that the form
    // sets its fonts in pixels, which keeps the layout independent of the screen's resolution.
    QCOMPARE(form.findChild<QWidget*>("Button1")->font().pixelSize(), 11);
    QCOMPARE(form.findChild<QWidget*>("Label1")->font().pixelSize(), 11);
    HiraListBox* list = listOf(form);
    QCOMPARE(list->font().pixelSize(), 16);
    QCOMPARE(list->palette().color(QPalette::Base), QColor(192, 220, 192));
    // Whatever font stands in for the form's families must draw every character of the list.
    const QFontMetrics metrics(list->font());
    for (const catalogue::Entry& e : catalogue::entries())
        QVERIFY(metrics.inFont(QChar(e.character)));
}

// With seven places to a column, column 7 holds rows 42 to 48, from ろ to ２, which is where the
// kana give way to the digits. Column 12 holds what is left, rows 77 to 80.
void TestMainWindow::list_fillsColumnsTopToBottom_data() {
    QTest::addColumn<int>("column"); // 1-based, as a person counts them
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");
    QTest::newRow("column 1") << 1 << u"あ"_qs << u"き"_qs;
    QTest::newRow("column 7") << 7 << u"ろ"_qs << u"２"_qs;
    QTest::newRow("column 8") << 8 << u"３"_qs << u"９"_qs;
    QTest::newRow("column 12") << 12 << u"ぴ"_qs << u"ぽ"_qs;
}

// Finds the members of a column by where their cells really lie, not by dividing the row number,
// so a change in the list's flow direction is noticed.
void TestMainWindow::list_fillsColumnsTopToBottom() {
    QFETCH(int, column);
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    TForm1 form;
    form.show();
    HiraListBox* list = listOf(form);

    QStringList inColumn;
    for (int row = 0; row < list->count(); ++row) {
        const QRect cell = list->visualItemRect(list->item(row));
        // Column 7, for example, starts at 6 * columnWidth(). The comparison is exact, so cells
        // must begin right at multiples of the column width, with no spacing between them.
        if (cell.left() == (column - 1) * list->columnWidth())
            inColumn << list->item(row)->text().right(1);
    }

    QCOMPARE(inColumn.front(), top);
    QCOMPARE(inColumn.back(), bottom);
    // 81 entries fill eleven columns of seven, which makes 77, and leave four for the twelfth.
    QCOMPARE(inColumn.size(), column == 12 ? 4 : 7);
}

void TestMainWindow::list_showsEveryLabelWholeWithoutScrolling() {
    TForm1 form;
    form.show();
    HiraListBox* list = listOf(form);
    QCOMPARE(list->count(), catalogue::RSMaxNum);
    // Integer division: the up to eleven pixels left over stay unused at the right edge, so that
    // twelve columns never need a horizontal scroll bar.
    QCOMPARE(list->columnWidth(), list->viewport()->width() / 12);
    QCOMPARE(list->rowsPerColumn(), 7);

    const QFontMetrics metrics(list->font());
    for (int row = 0; row < list->count(); ++row) {
        const QString label = list->item(row)->text();
        QCOMPARE(label, QString::fromStdU16String(catalogue::listLabel(row)));
        const QRect cell = list->visualItemRect(list->item(row));
        // The whole cell must lie in the viewport, not only part of it. Seven cells of 19 pixels
        // take 133, which fits the list's height of 147.
        QVERIFY2(list->viewport()->rect().contains(cell), qPrintable(label));
        QCOMPARE(cell.height(), 19);
        QVERIFY2(metrics.horizontalAdvance(label) <= cell.width(), qPrintable(label));
    }
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QVERIFY(!list->verticalScrollBar()->isVisible());
}

// Down and Up step by one row and run on from one column into the next, 6 to 7. Right and Left
// step by a whole column of seven, 5 to 12 and back. A step that would leave the list stops at its
// end: 78 + 7 is 85, so the last row, 80, is taken, and 3 - 7 gives row 0.
void TestMainWindow::list_keysMoveAlongRowsAndColumns_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("down") << 0 << int(Qt::Key_Down) << 1;
    QTest::newRow("down to next column") << 6 << int(Qt::Key_Down) << 7;
    QTest::newRow("up at first") << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("right one column") << 5 << int(Qt::Key_Right) << 12;
    QTest::newRow("left one column") << 12 << int(Qt::Key_Left) << 5;
    QTest::newRow("left in first column") << 3 << int(Qt::Key_Left) << 0;
    QTest::newRow("right past the end") << 78 << int(Qt::Key_Right) << 80;
    QTest::newRow("end") << 10 << int(Qt::Key_End) << 80;
    QTest::newRow("home") << 40 << int(Qt::Key_Home) << 0;
}

void TestMainWindow::list_keysMoveAlongRowsAndColumns() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    TForm1 form;
    form.show();
    HiraListBox* list = listOf(form);
    list->setCurrentRow(from);
    list->setFocus();

    QTest::keyClick(list, Qt::Key(key));

    QCOMPARE(list->currentRow(), to);
    // The current row and the selection are separate things in Qt's item views, so both are
    // checked: a key must move them together and leave exactly one item selected.
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->selectedItems().front(), list->item(to));
}

// Tries three inputs that can clear a selection in Qt's item views: Ctrl+click on the selected
// item, a click on blank space, and Ctrl+Space on the current item. The selection is checked once,
// after all three.
void TestMainWindow::list_selectionCannotBeEmptied() {
    TForm1 form;
    form.show();
    HiraListBox* list = listOf(form);
    list->setCurrentRow(10);
    const QPoint selected = list->visualItemRect(list->item(10)).center();
    // Row 80 is the fourth cell of the last column. Three cells of 19 pixels further down is the
    // seventh place there, which holds no item but is still inside the list.
    const QPoint empty = list->visualItemRect(list->item(80)).center() + QPoint(0, 3 * 19);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, selected);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);

    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->currentRow(), 10);

    const QPoint other = list->visualItemRect(list->item(20)).center();
    // An ordinary click must still move the selection, so a list that simply ignored the mouse
    // would not pass.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, other);
    QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>{list->item(20)});
}

namespace {

// Where the list's text is drawn in `cell`: the box of the pixels that differ from the cell's background.
QRect inkIn(const QImage& picture, const QRect& cell) {
    // One pixel in from the corner is taken as background, so the cell must have neither ink nor a
    // focus ring at that point.
    const QRgb background = picture.pixel(cell.left() + 1, cell.top() + 1);
    // Starts as a null rectangle. Uniting with it gives just the other rectangle, so the first
    // dark pixel sets the box, and a cell without ink returns it empty, which callers must check
    // for.
    QRect ink;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (qGray(picture.pixel(x, y)) < qGray(background) - 60)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

// The rows stand at the places where centring is most likely to slip: the ends of columns, a
// digit, which is drawn differently from the kana, and the last entry.
void TestMainWindow::list_kanaDrawnAndHitInTheMiddleOfItsCell_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("あ, top of the first column") << 0;
    QTest::newRow("き, bottom of the first column") << 6;
    QTest::newRow("く, top of the second column") << 7;
    QTest::newRow("０, a digit") << 46;
    QTest::newRow("ぽ, the last entry") << 80;
}

// Works in two steps: it finds where the ink really is in a grabbed picture, then clicks around
// that spot. Drawing and hit testing are thereby checked against each other, not just against the
// cell.
void TestMainWindow::list_kanaDrawnAndHitInTheMiddleOfItsCell() {
    QFETCH(int, row);
    TForm1 form;
    form.show();
    HiraListBox* list = listOf(form);
    list->setCurrentRow(row == 0 ? 1 : 0); // the row under test unselected: dark ink on the list's green
    const QRect cell = list->visualItemRect(list->item(row));
    // The viewport is grabbed, not the list with its frame, because visualItemRect() gives
    // viewport coordinates and the two must agree to the pixel.
    const QImage picture = list->viewport()->grab().toImage();

    const QRect ink = inkIn(picture, cell);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(std::abs(ink.center().x() - cell.center().x()) <= 2,
             qPrintable(QStringLiteral("ink %1..%2 in cell %3..%4")
                            .arg(ink.left())
                            .arg(ink.right())
                            .arg(cell.left())
                            .arg(cell.right())));
    QVERIFY(std::abs(ink.center().y() - cell.center().y()) <= 3);
    // The kana has to be centred by the drawing alone; the item's text must remain the catalogue's
    // label.
    QCOMPARE(list->item(row)->text(), QString::fromStdU16String(catalogue::listLabel(row)));

    // A touch a little beside the kana, on any side, still takes it.
    for (const QPoint offset : {QPoint(0, 0), QPoint(-12, 0), QPoint(12, 0), QPoint(0, -6), QPoint(0, 6)}) {
        // Moves the current row away before each click. Without this the first hit would leave the
        // row current, and the clicks after it would pass even if they missed.
        list->setCurrentRow(row == 0 ? 1 : 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ink.center() + offset);
        QVERIFY2(list->currentRow() == row, qPrintable(QStringLiteral("offset %1,%2 took row %3")
                                                           .arg(offset.x())
                                                           .arg(offset.y())
                                                           .arg(list->currentRow())));
    }
}

// Picks the rows from the catalogue by the range of full-width digits, so the test follows the
// digits if their places in the list change. The digit itself names the test row.
void TestMainWindow::list_drawsDigitsInTheClipsForms_data() {
    QTest::addColumn<int>("row");
    for (int row = 0; row < static_cast<int>(catalogue::entries().size()); ++row) {
        const char16_t c = catalogue::entries()[static_cast<std::size_t>(row)].character;
        if (c >= u'０' && c <= u'９')
            QTest::newRow(QString(QChar(c)).toUtf8().constData()) << row;
    }
}

// The list's drawing of a digit is the finished frame of its clip, not the font's digit (１ with a flag, ４
// closed, ７ hooked): the list's cell drawn large, by the list's own delegate, against the renderer's
// finished character in the font's em square at the cell's middle, by the overlap of their ink.
void TestMainWindow::list_drawsDigitsInTheClipsForms() {
    QFETCH(int, row);
    TForm1 form;
    HiraListBox* list = listOf(form);
    const QModelIndex index = list->model()->index(row, 0);
    const char16_t digit = catalogue::entries()[static_cast<std::size_t>(row)].character;
    // An em of 160 pixels in a square of 240 leaves a margin of 40 on each side, so strokes that
    // reach past the em square are still inside the picture.
    constexpr int kSide = 240;
    QFont font = list->font();
    font.setPixelSize(160);

    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = QRect(0, 0, kSide, kSide);
    option.font = font;
    // Replaces the state taken over by initFrom(). Without the selected and focus flags the
    // delegate draws no highlight or ring, which would count as ink below.
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Window, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::black);
    QImage cell(kSide, kSide, QImage::Format_RGB32);
    cell.fill(Qt::white);
    {
        QPainter p(&cell);
        list->itemDelegate()->paint(&p, option, index);
    }

    QImage clip(kSide, kSide, QImage::Format_RGB32);
    clip.fill(Qt::white);
    {
        const strokes::Character& c = strokes::StrokeLibrary::builtIn().character(digit);
        strokes::Style style;
        style.ink = Qt::black;
        // Switches off everything the renderer can add around the strokes, as the list's cell
        // shows the character alone.
        style.writingBox = style.paleGlyph = style.numbers = style.penTip = false;
        // The size of the font actually found, which can differ from the 160 asked for; the
        // renderer's square has to match what the delegate's font gives.
        const double em = QFontInfo(font).pixelSize();
        QPainter p(&clip);
        strokes::drawCharacter(p, QRectF(kSide / 2.0 - em / 2, kSide / 2.0 - em / 2, em, em), c,
                               strokes::finished(c), style);
    }

    // Counts the pixels inked in both pictures and those inked in at least one. Their ratio is 1
    // for equal shapes and falls with a shift as well as with a different form.
    int both = 0, either = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool inCell = qGray(cell.pixel(x, y)) < 128, inClip = qGray(clip.pixel(x, y)) < 128;
            both += inCell && inClip;
            either += inCell || inClip;
        }
    // Two blank pictures would otherwise divide zero by zero, and this way they fail with a plain
    // reason.
    QVERIFY(either > 0);
    const double iou = static_cast<double>(both) / either;
    // With 1000 pixels inked in either picture, 970 must be shared. The rest is room for the
    // smoothing of edges.
    QVERIFY2(iou >= 0.97, qPrintable(QStringLiteral("the list's digit overlaps the clip's by %1").arg(iou)));
}

// Compares two pictures of the list that differ only in who has the focus: row 20 is current in
// both, so any changed pixel is the focus mark.
void TestMainWindow::list_focusShowsOnTheCurrentCell() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    HiraListBox* list = listOf(form);
    list->setCurrentRow(20);
    auto* play = form.findChild<QWidget*>("Button1");
    play->setFocus();
    const QImage unfocused = list->viewport()->grab().toImage();
    // The focus returns by a key press and not by setFocus(), so the list gets it the way a
    // keyboard user would give it.
    QTest::keyClick(play, Qt::Key_Tab, Qt::ShiftModifier); // back to the list
    QVERIFY(list->hasFocus());
    const QImage focused = list->viewport()->grab().toImage();

    const QRect cell = list->visualItemRect(list->item(20));
    int changedInCell = 0;
    int changedElsewhere = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                ++(cell.contains(x, y) ? changedInCell : changedElsewhere);
    // A ring round the cell, not a dotted hint: most of its edge changes.
    QVERIFY2(changedInCell >= cell.width() + cell.height(), qPrintable(QString::number(changedInCell)));
    QCOMPARE(changedElsewhere, 0);
}

// Kana are read with their sound in Latin letters, digits with their reading in hiragana. The rows
// include readings that are easily confused, such as shi, tsu and ji for ぢ.
void TestMainWindow::list_readsNamesWithoutPadding_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::newRow("あ") << 0 << u"あ（a）"_qs;
    QTest::newRow("し, Hepburn") << 11 << u"し（shi）"_qs;
    QTest::newRow("つ") << 17 << u"つ（tsu）"_qs;
    QTest::newRow("を") << 44 << u"を（wo）"_qs;
    QTest::newRow("ん") << 45 << u"ん（n）"_qs;
    QTest::newRow("０") << 46 << u"０（ぜろ）"_qs;
    QTest::newRow("９") << 55 << u"９（きゅう）"_qs;
    QTest::newRow("ぢ") << 67 << u"ぢ（ji）"_qs;
    QTest::newRow("ぽ") << 80 << u"ぽ（po）"_qs;
}

void TestMainWindow::list_readsNamesWithoutPadding() {
    QFETCH(int, row);
    QFETCH(QString, name);
    TForm1 form;
    form.show();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(listOf(form));
    QVERIFY(list && list->tableInterface());

    // To a screen reader the list is a table with one column, whatever the twelve columns on the
    // screen, so the catalogue row is the table row and the column is 0.
    QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), name);
    QVERIFY(!list->text(QAccessible::Name).isEmpty());
}

void TestMainWindow::start_selectsAnEntry() {
    // Every start selects one entry in range; several starts do not all land on the same one.
    QSet<int> starts;
    for (int i = 0; i < 12; ++i) {
        TForm1 form;
        // The form is never shown here: the start entry must already be chosen when the
        // constructor returns.
        HiraListBox* list = listOf(form);
        QCOMPARE(list->selectedItems().size(), 1);
        QVERIFY(list->currentRow() >= 0 && list->currentRow() < catalogue::RSMaxNum);
        starts.insert(list->currentRow());
    }
    // If all 81 entries are equally likely, twelve equal starts have a chance of 1 in 81 to the
    // 11th power, so chance alone will not fail this.
    QVERIFY(starts.size() > 1);
}

void TestMainWindow::quit_data() {
    QTest::addColumn<QString>("route");
    QTest::newRow("quit button") << "button";
    QTest::newRow("close box") << "close";
    QTest::newRow("window system close") << "system";
}

// Runs the real event loop and checks that each way of closing ends it with code 0 and emits
// closing exactly once.
void TestMainWindow::quit() {
    QFETCH(QString, route);
    TForm1 form;
    QSignalSpy closing(&form, &TForm1::closing);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Zero delay queues the action until exec() is running. Closing the window before that would
    // leave exec() waiting for a last window that had already gone.
    QTimer::singleShot(0, &form, [&] {
        if (route == "button")
            QTest::mouseClick(form.findChild<QPushButton*>("Button2"), Qt::LeftButton);
        else if (route == "close")
            form.close();
        else {
            // The event goes to the QWindow, not to the widget, which is the path a close request
            // from the window system takes.
            QCloseEvent event;
            QCoreApplication::sendEvent(form.windowHandle(), &event);
        }
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the window does not close, the loop ends after ten seconds with 99, and the comparison
    // with 0 fails instead of the test hanging.
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);

    const int exitCode = QApplication::exec(); // returns only once the last window has closed

    QCOMPARE(exitCode, 0);
    QCOMPARE(closing.count(), 1);
    QVERIFY(!form.isVisible());
    form.close(); // a second close of a closed window runs the close handler no more
    QCOMPARE(closing.count(), 1);
}

// The form object outlives its window here, so the clip table can still be asked after close().
// Clips are numbered from 1, unlike the list's rows, which start at 0.
void TestMainWindow::clips_openAtCreationAndReleasedAtClose() {
    TForm1 form;
    form.show();
    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        QVERIFY(form.clipTable().isOpen(i));

    form.close();

    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        QVERIFY(!form.clipTable().isOpen(i));
}

void TestMainWindow::create_missingClip_showsErrorAndLeavesUsableWindow() {
    // Every clip but か's: opening stops at か, so the start entry is never chosen.
    std::vector<clips::Resource> resources;
    for (const clips::Resource& r : clips::embeddedClips().resources())
        if (r.name != "KAHIRA")
            resources.push_back(r);
    const clips::ResourceDirectory incomplete(resources);
    // Made before the form, because opening the clips, and with it the error, belongs to the
    // form's creation.
    ErrorBoxWatcher watcher;

    TForm1 form(incomplete);
    form.show();

    QTRY_COMPARE(watcher.shown().size(), 1);
    // The message keeps the name as it was asked for, KAhira, although the directory stores it in
    // capitals.
    QCOMPARE(watcher.shown().front().text, u"KAhira リソースが見つかりません。"_qs);
    QCOMPARE(watcher.shown().front().caption, QCoreApplication::applicationName());
    // か is the sixth entry, so clips 1 to 5 were opened before the error and stay open, and those
    // from 6 on were never opened.
    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        QCOMPARE(form.clipTable().isOpen(i), i < 6);
    HiraListBox* list = listOf(form);
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.isVisible() && form.isEnabled());
    // With nothing selected, the list must still take a key and find a current row from it.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentRow(), catalogue::RSMaxNum - 1);
    QTest::mouseClick(form.findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // Closing a form with part of its clips unopened must not bring up a second error box.
    QCOMPARE(watcher.shown().size(), 1);
}

void TestMainWindow::start_leavesVideoLibrariesForLater() {
    // Looks for the library among the files mapped into this process. If the map cannot be read
    // the answer is false, which makes the last check of the test fail, so an unreadable map does
    // not pass unnoticed.
    const auto videoLibraryMapped = [] {
        QFile maps("/proc/self/maps");
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavcodec.so");
    };
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!videoLibraryMapped());

    playback::preloadFFmpeg();

    // Also proves the lookup itself: it can find the library once loaded, so its earlier "no"
    // meant something.
    QVERIFY(videoLibraryMapped());
}

// Makes the QApplication that the widgets need and runs the slots. The .moc file is included after
// it because the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
