// The practice-sheet commands: which pages each prints, how they sit on the panel and the window, the paper,
// and the whole road from the window's menu entry through the print dialog to a PDF file.
#include <atomic>
#include <optional>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/IdlePanel.h"
#include "app/PanelFace.h"
#include "app/PanelMenu.h"
#include "app/SheetCommands.h"
#include "app/SheetPrinting.h"
#include "app/SheetSaveNotice.h"
#include "catalogue/Catalogue.h"
#include "sheets/KanaRows.h"
#include "strokes/Character.h"
#include "support/ErrorBoxWatcher.h"

using namespace app;

// The scope is a column type in a data table below, and QFETCH reads it back through Qt's
// meta-type system, so the enum has to be declared to it. The macro must stand at global scope,
// outside the anonymous namespace.
Q_DECLARE_METATYPE(app::SheetScope)

namespace {

// Both ends are included: range(5, 9) gives 5, 6, 7, 8, 9. A last below first gives an empty
// vector.
std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int p = first; p <= last; ++p)
        v.push_back(p);
    return v;
}

// Reads the page count from the "Pages:" line that the pdfinfo tool prints. If the tool cannot
// start, or prints no such line, the captured text is empty and the result is 0, so a caller
// expecting pages fails its comparison instead of crashing.
int pdfPages(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out).captured(1).toInt();
}

// A fresh folder as $HOME for the guard's lifetime, where the sheets are saved by default.
class TemporaryHome {
public:
    // The old HOME is read in the initializer list, before the body overwrites the variable; the
    // destructor depends on that copy.
    TemporaryHome() : m_realHome(qgetenv("HOME")) {
        // QVERIFY would only return from this constructor and let the test go on with the real
        // home, so a failure here ends the whole program.
        if (!m_home.isValid())
            qFatal("cannot make a home folder for the test");
        qputenv("HOME", m_home.path().toLocal8Bit());
    }
    // The body runs before the members are destroyed, so HOME is put back first and only then does
    // QTemporaryDir remove its folder.
    ~TemporaryHome() { qputenv("HOME", m_realHome); }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    QString path() const { return m_home.path(); }

private:
    QByteArray m_realHome;
    QTemporaryDir m_home;
};

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data fills the table
// for the slot of the same name, which then runs once per row. The early tests check single
// functions for positions, paper, names and folders with plain values. The later ones use real
// printers, dialogs, windows and files, and count pages with pdfInfo's output through pdfPages.
class TestSheetCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void positions_followTheScope_data();
    void positions_followTheScope();
    void entries_areInThePanelMenuAndCtrlPPrintsTheSelection();
    void entries_doNothingWithoutASelection();
    void paper_isA4UnlessThePrinterSaysLetter_data();
    void paper_isA4UnlessThePrinterSaysLetter();
    void pageRange_picksThoseSheets();
    void noPrinter_offersAPdfFileInTheHomeFolder();
    void window_rowEntryPrintsOnePagePerCharacterOfTheRow();
    void fileName_saysWhatTheSheetsHold_data();
    void fileName_saysWhatTheSheetsHold();
    void folder_isAUsableHomeNeverTheRootFolder_data();
    void folder_isAUsableHomeNeverTheRootFolder();
    void noPrinter_homeUnset_offersNoFileInTheRootFolder();
    void printDialog_isInJapanese();
    void allSheets_madeOffTheUiThreadWhileTheWindowAnswers();
    void pdf_overASymbolicLink_replacesTheLinkNotTheFileBehindIt();
    void saveNotice_namesTheFolderAndItsButtonOpensIt();
    void afterSaving_thePanelShowsTheSelectionUnderTheSaveMessage();
    void pdf_inAMissingFolder_saysSoInJapaneseAndLeavesNothing();
};

// Runs once before the other slots, so all of them, the dialog language test included, see the
// application as this set-up leaves it.
void TestSheetCommands::initTestCase() {
    app::setUpApplication();
}

// Positions run from 0 to 80. The rows are not all of one length: 35 to 37 and 43 to 45 hold
// three, 46 to 55 hold ten, the others here five. Several cases select a row's last position,
// where a wrong boundary would spill into the next row.
void TestSheetCommands::positions_followTheScope_data() {
    QTest::addColumn<SheetScope>("scope");
    QTest::addColumn<int>("selected");
    QTest::addColumn<std::vector<int>>("expected");
    QTest::newRow("character ki") << SheetScope::Character << 6 << std::vector<int>{6};
    QTest::newRow("row of ki") << SheetScope::Row << 6 << range(5, 9);
    QTest::newRow("row of yo") << SheetScope::Row << 37 << range(35, 37);
    QTest::newRow("row of ri") << SheetScope::Row << 39 << range(38, 42);
    QTest::newRow("row of wo") << SheetScope::Row << 44 << range(43, 45);
    QTest::newRow("row of 0") << SheetScope::Row << 46 << range(46, 55);
    QTest::newRow("row of zi") << SheetScope::Row << 62 << range(61, 65);
    QTest::newRow("row of po") << SheetScope::Row << 80 << range(76, 80);
    // With the whole set asked for, the selected position 12 has no effect on the result.
    QTest::newRow("all") << SheetScope::All << 12 << range(0, 80);
    // A selection of -1 means none, and it outweighs even the scope that otherwise ignores which
    // position is selected.
    QTest::newRow("nothing selected") << SheetScope::All << -1 << std::vector<int>{};
}

void TestSheetCommands::positions_followTheScope() {
    QFETCH(SheetScope, scope);
    QFETCH(int, selected);
    QFETCH(std::vector<int>, expected);
    QCOMPARE(sheetPositions(scope, selected), expected);
}

void TestSheetCommands::entries_areInThePanelMenuAndCtrlPPrintsTheSelection() {
    QWidget window;
    auto* panel = new QWidget(&window);
    PanelMenu menu(window, *panel);
    int selected = 21;
    std::vector<std::vector<int>> printed;
    // The first callback reads the local variable by reference, so a selection changed later is
    // the one an entry prints. The second records each list instead of printing it.
    const QList<QAction*> actions = addSheetEntries(
        menu, [&] { return selected; }, [&](const std::vector<int>& p) { printed.push_back(p); });
    window.show();
    // Keyboard shortcuts fire only in an active window, so the key click below would be lost
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Checked before the indexing below, which would be out of bounds with fewer entries.
    QCOMPARE(actions.size(), 3);
    for (QAction* a : actions)
        QVERIFY(menu.menu().actions().contains(a));
    QCOMPARE(actions[0]->text(), u"れんしゅうシート"_qs);
    QCOMPARE(actions[0]->shortcut(), QKeySequence(u"Ctrl+P"_qs));
    QCOMPARE(actions[1]->shortcut(), QKeySequence(u"Ctrl+Shift+P"_qs));
    QCOMPARE(actions[2]->shortcut(), QKeySequence(u"Ctrl+Alt+P"_qs));

    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    // Position 80 is in the row 76 to 80, so the second entry must give those five and not the row
    // of the earlier 21. The third gives all 81 whatever is selected.
    selected = 80;
    actions[1]->trigger();
    actions[2]->trigger();

    QCOMPARE(printed.size(), 3u);
    QCOMPARE(printed[0], std::vector<int>{21});
    QCOMPARE(printed[1], range(76, 80));
    QCOMPARE(printed[2].size(), 81u);
}

// The entries must be disabled as soon as they are made, with the menu never opened. Triggering a
// disabled QAction emits nothing, so the print callback stays uncalled.
void TestSheetCommands::entries_doNothingWithoutASelection() {
    QWidget window;
    QWidget panel;
    PanelMenu menu(window, panel);
    int calls = 0;
    const QList<QAction*> actions = addSheetEntries(
        menu, [] { return -1; }, [&](const std::vector<int>&) { ++calls; });
    for (QAction* a : actions) {
        QVERIFY(!a->isEnabled());
        a->trigger();
    }
    QCOMPARE(calls, 0);
}

// Letter is the one size taken over from the printer. Another valid size such as Legal, and the
// invalid size of a default QPageSize, both end as A4.
void TestSheetCommands::paper_isA4UnlessThePrinterSaysLetter_data() {
    QTest::addColumn<QPageSize>("printerDefault");
    QTest::addColumn<QPageSize>("expected");
    QTest::newRow("letter") << QPageSize(QPageSize::Letter) << QPageSize(QPageSize::Letter);
    QTest::newRow("a4") << QPageSize(QPageSize::A4) << QPageSize(QPageSize::A4);
    QTest::newRow("legal") << QPageSize(QPageSize::Legal) << QPageSize(QPageSize::A4);
    QTest::newRow("unknown") << QPageSize() << QPageSize(QPageSize::A4);
}

void TestSheetCommands::paper_isA4UnlessThePrinterSaysLetter() {
    QFETCH(QPageSize, printerDefault);
    QFETCH(QPageSize, expected);
    QCOMPARE(sheetPageSize(printerDefault).id(), expected.id());
}

// A new QPrinter prints all pages, so the whole row comes back first. From and to count pages from
// 1: pages 2 and 3 of the row 5, 6, 7, 8, 9 are the positions 6 and 7.
void TestSheetCommands::pageRange_picksThoseSheets() {
    QPrinter printer;
    const std::vector<int> row = range(5, 9);
    QCOMPARE(selectedPages(printer, row), row);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    QCOMPARE(selectedPages(printer, row), range(6, 7));
}

void TestSheetCommands::noPrinter_offersAPdfFileInTheHomeFolder() {
    QPrinter printer(QPrinter::HighResolution);
    // Position 54 is the digit 8, as the digits start at 46, hence はち in the file name. The false
    // says that there is no printer, which turns the output to PDF.
    prepareSheetPrinter(printer, {54}, false);
    QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(printer.outputFileName(), QDir(QDir::homePath()).filePath(u"れんしゅうシート-はち.pdf"_qs));
    QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A4);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

void TestSheetCommands::window_rowEntryPrintsOnePagePerCharacterOfTheRow() {
    // Declared before the form, so HOME already points at the fresh folder when the form is built,
    // and the folder outlives the form.
    const TemporaryHome home;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* list = form.findChild<QListWidget*>(u"lbHira"_qs);
    QVERIFY(list);
    list->setCurrentRow(37); // よ: the や row
    auto* menu = form.findChild<QMenu*>(u"panelMenu"_qs);
    QVERIFY(menu);
    QAction* rowEntry = form.findChild<QAction*>(u"sheetRowAction"_qs);
    QVERIFY(rowEntry);
    QVERIFY(menu->actions().contains(rowEntry));
    // The start entry is selected, so the entries (and Ctrl+P) can act before the menu has ever opened.
    QVERIFY(rowEntry->isEnabled());
    QVERIFY(form.findChild<QAction*>(u"sheetAction"_qs)->isEnabled());

    // Accept the print dialog once it shows, if it offers a PDF file (never a real printer).
    QString pdfFile;
    bool dialogShown = false;
    bool toFile = false;
    QTimer poll;
    // The dialog is answered inside trigger(), which does not return until that is done, so only a
    // timer running in the dialog's own event loop can reach it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            // Stopped at the first visible dialog, so that no later tick answers it a second time.
            poll.stop();
            dialogShown = true;
            // The format and the file name are read before the dialog is closed, while its printer
            // is certain to be there.
            toFile = dialog->printer()->outputFormat() == QPrinter::PdfFormat;
            pdfFile = dialog->printer()->outputFileName();
            toFile ? dialog->accept() : dialog->reject();
        }
    });
    poll.start(20);
    // In place before the trigger, so that it is there for an error box raised during the
    // printing.
    const ErrorBoxWatcher errors;
    rowEntry->trigger();

    QVERIFY(dialogShown);
    // A rejected dialog writes no file, so the checks below on the PDF and on the notice would
    // have nothing to look at.
    if (!toFile)
        QSKIP("A printer is installed here: the dialog was not accepted, so as not to print on it.");
    // value(0) gives a default entry for an empty list, so the message can be built even when no
    // error was shown.
    QVERIFY2(errors.shown().isEmpty(), qPrintable(errors.shown().value(0).text));
    QCOMPARE(pdfFile, QDir(home.path()).filePath(u"れんしゅうシート-やぎょう.pdf"_qs));
    // Position 37 belongs to the row 35 to 37, which makes three pages.
    QCOMPARE(pdfPages(pdfFile), 3);
    // The panel says where the file went.
    auto* notice = form.findChild<QFrame*>(u"sheetSaveNotice"_qs);
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    QVERIFY(notice->findChild<QLabel*>()->text().contains(home.path()));
}

// The name is worked out from the positions alone, with no scope passed in: one position gives
// that character's reading, a full row gives the row's name, the ten digits give すうじ and all 81
// give ぜんぶ.
void TestSheetCommands::fileName_saysWhatTheSheetsHold_data() {
    QTest::addColumn<std::vector<int>>("positions");
    QTest::addColumn<QString>("name");
    QTest::newRow("a") << std::vector<int>{0} << u"れんしゅうシート-あ.pdf"_qs;
    QTest::newRow("8") << std::vector<int>{54} << u"れんしゅうシート-はち.pdf"_qs;
    QTest::newRow("row of ki") << sheetPositions(SheetScope::Row, 6) << u"れんしゅうシート-かぎょう.pdf"_qs;
    QTest::newRow("row of a") << sheetPositions(SheetScope::Row, 0) << u"れんしゅうシート-あぎょう.pdf"_qs;
    QTest::newRow("row of po") << sheetPositions(SheetScope::Row, 80) << u"れんしゅうシート-ぱぎょう.pdf"_qs;
    QTest::newRow("digits") << sheetPositions(SheetScope::Row, 50) << u"れんしゅうシート-すうじ.pdf"_qs;
    QTest::newRow("all 81") << sheetPositions(SheetScope::All, 0) << u"れんしゅうシート-ぜんぶ.pdf"_qs;
}

void TestSheetCommands::fileName_saysWhatTheSheetsHold() {
    QFETCH(std::vector<int>, positions);
    QFETCH(QString, name);
    QCOMPARE(sheetFileName(positions), name);
}

void TestSheetCommands::folder_isAUsableHomeNeverTheRootFolder_data() {
    QTemporaryDir home;
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("expected");
    // The temporary folder stands in for a usable home because it exists, is absolute and is not
    // the root.
    const QString tmp = QDir::tempPath();
    // A usable HOME wins over the account's folder, which is only the fallback for the cases after
    // this one.
    QTest::newRow("HOME") << tmp << "/nonexistent" << tmp;
    QTest::newRow("HOME unset") << "" << tmp << tmp;
    QTest::newRow("HOME the root folder") << "/" << tmp << tmp;
    QTest::newRow("HOME missing") << "/nonexistent/home" << tmp << tmp;
    QTest::newRow("HOME relative") << "home" << tmp << tmp;
    // When neither folder can be used the answer is an empty string, so callers have to expect
    // that there may be no folder.
    QTest::newRow("nothing usable") << "/"
                                    << "/"
                                    << "";
    QTest::newRow("nothing at all") << ""
                                    << ""
                                    << "";
}

void TestSheetCommands::folder_isAUsableHomeNeverTheRootFolder() {
    QFETCH(QString, home);
    QFETCH(QString, account);
    QFETCH(QString, expected);
    QCOMPARE(sheetFolder(home, account), expected);
}

void TestSheetCommands::noPrinter_homeUnset_offersNoFileInTheRootFolder() {
    const QByteArray realHome = qgetenv("HOME");
    // The guard restores HOME even when a failed QVERIFY returns early; otherwise the tests after
    // this one would run without it.
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", realHome); });
    qunsetenv("HOME");
    QPrinter printer(QPrinter::HighResolution);

    prepareSheetPrinter(printer, {0}, false);

    // A file name joined to an empty or root folder would begin with a slash directly before
    // れんしゅう, and that is the case ruled out here.
    QVERIFY2(!printer.outputFileName().startsWith(u"/れんしゅう"_qs), qPrintable(printer.outputFileName()));
    // Two results are accepted because the outcome depends on the machine: the account may have a
    // usable home folder of its own, or none, and then the name stays empty.
    QVERIFY(printer.outputFileName().isEmpty() ||
            printer.outputFileName().endsWith(u"/れんしゅうシート-あ.pdf"_qs));
}

void TestSheetCommands::printDialog_isInJapanese() {
    QPrinter printer;
    // The dialog is only built, never shown; its title and buttons have their texts without that.
    QPrintDialog dialog(&printer);
    // Qt's own title, not ours.
    QVERIFY2(dialog.windowTitle() != u"Print"_qs, qPrintable(dialog.windowTitle()));
    QVERIFY2(dialog.windowTitle().contains(u"印刷"_qs), qPrintable(dialog.windowTitle()));
    const QStringList buttons = [&] {
        QStringList texts;
        for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
            texts << b->text();
        return texts;
    }();
    // A button's text may carry the & that marks its mnemonic, so both spellings are looked for.
    QVERIFY2(!buttons.contains(u"Cancel"_qs) && !buttons.contains(u"&Cancel"_qs),
             qPrintable(buttons.join(", ")));
}

void TestSheetCommands::allSheets_madeOffTheUiThreadWhileTheWindowAnswers() {
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    prepareSheetPrinter(printer, sheets::allPositions(), false);
    const QString target = folder.filePath(sheetFileName(sheets::allPositions()));
    // This must follow prepareSheetPrinter, which sets an output file in the home folder and would
    // overwrite the target.
    printer.setOutputFileName(target);
    QWidget window;
    window.show();
    QThread* const uiThread = QThread::currentThread();
    // The progress callback runs on the thread that makes the pages while the timer reads on the
    // UI thread, so the shared counters are atomic. The tick count and the gap are touched by the
    // UI thread only and can be plain.
    std::atomic<int> pagesOnOtherThreads = 0;
    std::atomic<int> pagesDone = 0;
    // The UI thread's events while the pages are made: each tick is one answered event.
    int ticksWhileMaking = 0;
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Only ticks between the first finished page and the last count, so events handled before
        // the work starts or after it ends cannot make the test pass.
        if (pagesDone > 0 && pagesDone < 81) {
            ++ticksWhileMaking;
            longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        }
        // Restarted on every tick, counted or not, so each gap is measured from the tick just
        // before it.
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start(10);

    // The call returns only when the file is finished, yet the ticker has to fire meanwhile, so
    // events must still be handled during the wait. The callback receives the number of pages done
    // so far.
    const std::optional<QString> saved = makeSheets(&window, printer, sheets::allPositions(), [&](int done) {
        pagesDone = done;
        if (QThread::currentThread() != uiThread)
            ++pagesOnOtherThreads;
    });

    ticker.stop();
    QCOMPARE(saved, std::optional<QString>(target));
    // Exactly 81 means that progress was reported once for each page and never from the UI thread.
    QCOMPARE(pagesOnOtherThreads.load(), 81);
    // One handled event is enough to pass. The longest gap is only printed below, since its length
    // depends on the speed of the machine.
    QVERIFY2(ticksWhileMaking > 0, "the UI thread handled no event while the pages were made");
    QCOMPARE(pdfPages(target), 81);
    qInfo("UI events handled while 81 pages were made: %d; longest gap between them %lld ms",
          ticksWhileMaking, longestGapMs);
}

void TestSheetCommands::pdf_overASymbolicLink_replacesTheLinkNotTheFileBehindIt() {
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("homework.txt");
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a child's homework");
    }
    const QString target = home.filePath(u"れんしゅうシート-あ.pdf"_qs);
    // The first argument is the existing file and the second the new link, so the target is a link
    // that leads to the other folder.
    QVERIFY(QFile::link(victim, target));
    QPrinter printer(QPrinter::HighResolution);
    prepareSheetPrinter(printer, {0}, false);
    printer.setOutputFileName(target);

    // Called with no parent window and no progress callback, both of which can be left out.
    const std::optional<QString> saved = makeSheets(nullptr, printer, {0});

    QCOMPARE(saved, std::optional<QString>(target));
    // After saving, the target is a file of its own, and the old file still has its text. Writing
    // through the link would have failed both checks.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(pdfPages(target), 1);
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("a child's homework"));
    // Hidden entries are listed too, so a temporary file left beside the PDF would show up here.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"れんしゅうシート-あ.pdf"_qs});
}

void TestSheetCommands::saveNotice_namesTheFolderAndItsButtonOpensIt() {
    QWidget panel;
    panel.resize(512, 360);
    QStringList opened;
    // The callback takes the place of opening a folder, so the test can see which one was asked
    // for without starting a file manager. The saved file need not exist, as the notice is only
    // given its path.
    SheetSaveNotice notice(panel, [&](const QString& folder) { opened << folder; });
    // A child widget counts as visible only when its parent is shown, so the panel has to be shown
    // for the checks below.
    panel.show();

    notice.showSaved(u"/home/u/れんしゅうシート-ぜんぶ.pdf"_qs);

    QVERIFY(notice.isVisible());
    // The geometry of a child is in its parent's coordinates, so it can be compared with the
    // panel's own rectangle directly.
    QVERIFY(panel.rect().contains(notice.geometry()));
    const QString text = notice.findChild<QLabel*>()->text();
    QVERIFY2(text.contains(u"/home/u"_qs) && text.contains(u"れんしゅうシート-ぜんぶ.pdf"_qs),
             qPrintable(text));
    QTest::mouseClick(notice.findChild<QPushButton*>(u"openSheetFolder"_qs), Qt::LeftButton);
    QCOMPARE(opened, QStringList{u"/home/u"_qs});
    // The same click that opens the folder also hides the notice.
    QVERIFY(!notice.isVisible());
}

// After a sheet is saved the panel shows the selected character, with the message about the file over it,
// and a later choice redraws the character under the message, never over it.
void TestSheetCommands::afterSaving_thePanelShowsTheSelectionUnderTheSaveMessage() {
    const TemporaryHome home;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* list = form.findChild<QListWidget*>(u"lbHira"_qs);
    auto* panel = form.findChild<QWidget*>(u"Panel1"_qs);
    IdlePanel& idle = form.panelFace().idle();
    list->setCurrentRow(0); // あ
    // The card may come up some event loop turns after the choice, so this waits for it instead of
    // checking once.
    QTRY_VERIFY(idle.cardShown());
    bool toFile = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // As in the row test, the timer answers the dialog from inside trigger() and accepts it
        // only when the output is a PDF file.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QPrintDialog*>(top); dialog && dialog->isVisible()) {
                poll.stop();
                toFile = dialog->printer()->outputFormat() == QPrinter::PdfFormat;
                toFile ? dialog->accept() : dialog->reject();
            }
        }
    });
    poll.start(20);
    // Whether the idle card and its targets lie under `widget` in the panel's stacking.
    const auto overTheCard = [panel, &idle](QWidget* widget) {
        const QObjectList& stack = panel->children();
        return widget->isVisible() && stack.indexOf(&idle.card()) < stack.indexOf(widget) &&
               stack.indexOf(&idle.targetColumn()) < stack.indexOf(widget);
    };
    form.findChild<QAction*>(u"sheetAction"_qs)->trigger();

    if (!toFile)
        QSKIP("A printer is installed here: the dialog was not accepted, so as not to print on it.");
    QVERIFY(idle.cardShown());
    QCOMPARE(idle.character()->character(), u'あ');
    auto* notice = form.findChild<QWidget*>(u"sheetSaveNotice"_qs);
    // The null check comes first because the lambda dereferences its argument.
    QVERIFY(notice && overTheCard(notice));
    // Item views take their mouse events on the viewport, and visualItemRect is in the viewport's
    // coordinates, so the click must be sent there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QTRY_COMPARE(idle.character()->character(), u'い');
    // Checked again after the redraw, since showing the new character could have raised the card
    // above the notice.
    QVERIFY(overTheCard(notice));
}

void TestSheetCommands::pdf_inAMissingFolder_saysSoInJapaneseAndLeavesNothing() {
    QTemporaryDir home;
    // The subfolder is never created, so the file has no folder to go into.
    const QString target = home.filePath(u"gone/れんしゅうシート-あ.pdf"_qs);
    QPrinter printer(QPrinter::HighResolution);
    prepareSheetPrinter(printer, {0}, false);
    printer.setOutputFileName(target);

    // If nothing is thrown the message stays empty and the comparison below fails, so a silent
    // success cannot pass.
    QString message;
    try {
        makeSheets(nullptr, printer, {0});
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }

    QCOMPARE(message,
             u"ファイル \""_qs + target +
                 u"\" を作成できません。フォルダーがありません（消されたか、名前が変わりました）"_qs);
    // An empty listing shows that the missing folder was not created and that no partial or hidden
    // file was left in its parent.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSheetCommands)
#include "tst_sheetcommands.moc"
