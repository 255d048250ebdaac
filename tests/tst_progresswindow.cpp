// The learner's record in the real window: the list's marks and tooltips match the record on disk, a play
// watched to its end and a finished round of tracing are recorded (an interrupted play is not), the record
// page is printed from the menu, the record is cleared only after the question, and a data folder that cannot
// be written is said once in the panel while the program goes on.
//
// With KT_PROGRESS_SHOTS set to a folder, the window with marks is saved there (the picture in docs/).
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "app/ListMarks.h"
#include "app/PanelNotice.h"
#include "app/Practice.h"
#include "app/PracticeView.h"
#include "app/Progress.h"
#include "app/SheetSaveNotice.h"
#include "app/Writing.h"
#include "app/WritingView.h"
#include "catalogue/Catalogue.h"
#include "practice/Curve.h"
#include "progress/RecordFile.h"
#include "progress/RecordJson.h"
#include "strokes/Renderer.h"
#include "support/PlayWindow.h"

using progress::Mark;
using progress::Record;
using testsupport::FixtureClips;

Q_DECLARE_METATYPE(progress::Mark)

namespace {

int positionOf(char16_t character) {
    for (int p = 0; p < catalogue::RSMaxNum; ++p)
        if (catalogue::entryAt(p).character == character)
            return p;
    qFatal("character not in the catalogue");
}

const FixtureClips& fixtureClips() {
    static const FixtureClips clips({{positionOf(u'ね'), FixtureClips::longClip()}});
    return clips;
}

// XDG_DATA_HOME pointed at a fresh folder for the guard's lifetime: the window's record lives there.
class DataHome {
public:
    DataHome() : m_previous(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", m_previous); }
    QString path() const { return m_dir.path(); }
    QString recordFolder() const { return m_dir.filePath(QStringLiteral(KT_APP_ID)); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// A record with every mark in it, on characters across the list's columns.
Record everyMark() {
    const QDate day(2026, 12, 18);
    Record record;
    record.addWatched(positionOf(u'あ'), day);
    record.addTraced(positionOf(u'か'), 1, day);
    record.addTraced(positionOf(u'か'), 0, day);
    record.addWritten(positionOf(u'そ'), true, false, day);
    record.addWritten(positionOf(u'ん'), true, true, day);
    record.addWatched(positionOf(u'９'), day);
    record.addWritten(positionOf(u'ぽ'), true, true, day);
    return record;
}

QAction* action(QWidget& form, const char* name) {
    auto* a = form.findChild<QAction*>(QString::fromLatin1(name));
    if (!a)
        qFatal("no action %s", name);
    return a;
}

// The mark's orange: strong red, middling green, little blue (never the list's green, its selection or ink).
bool isMarkColour(QRgb p) {
    return qRed(p) > 170 && qGreen(p) > 60 && qGreen(p) < 170 && qBlue(p) < 110;
}

int markPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += isMarkColour(image.pixel(x, y));
    return n;
}

// Stroke k's pen path in the view's pixels, every 4 pixels or so, as a hand's mouse reports it.
void trace(PracticeView& view, int k, bool backwards = false) {
    const QTransform toView = strokes::boxToTarget(PracticeView::kWritingBox);
    std::vector<QPointF> path;
    for (const QPointF& p : view.character()->stroke(k).penPath())
        path.push_back(toView.map(p));
    if (backwards)
        std::reverse(path.begin(), path.end());
    const auto points = practice::resample(path, std::max(3, int(practice::pathLength(path) / 4) + 1));
    QTest::mousePress(&view, Qt::LeftButton, {}, points.front().toPoint());
    for (const QPointF& p : points)
        QTest::mouseMove(&view, p.toPoint());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, points.back().toPoint());
}

// Answers the next modal dialog of type T with `answer` once it shows; `shown` says whether it did.
template <typename T> void answerDialog(std::function<void(T&)> answer, bool& shown) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer, &shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            poll->stop();
            poll->deleteLater();
            shown = true;
            answer(*dialog);
            return;
        }
    });
    poll->start(20);
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

} // namespace

class TestProgressWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { m_folder.emplace(); }
    void cleanup() { m_folder.reset(); }

    void marks_matchTheRecordOnDisk();
    void playWatchedToTheEnd_isRecorded_anInterruptedOneIsNot();
    void finishedTracing_isRecordedWithTheStrokesHelped();
    void writtenFromMemory_isRecordedWithItsMark_data();
    void writtenFromMemory_isRecordedWithItsMark();
    void writingViewsFinishedCharacter_isRecorded_data();
    void writingViewsFinishedCharacter_isRecorded();
    void recordPageEntry_printsOnePage();
    void clearEntry_asksFirst_thenPutsTheRecordAside_data();
    void clearEntry_asksFirst_thenPutsTheRecordAside();
    void unwritableDataFolder_saysSoOnceInThePanel();

private:
    std::optional<testsupport::TemporaryWorkingFolder> m_folder;
};

void TestProgressWindow::marks_matchTheRecordOnDisk() {
    DataHome home;
    progress::RecordFile(home.recordFolder()).save(everyMark());
    testsupport::PlayWindow w(fixtureClips().directory());
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QTRY_VERIFY(w.form.progress().recorder().isLoaded());
    const Record record = everyMark();

    // Every item carries its mark and says it in words.
    for (int row = 0; row < catalogue::RSMaxNum; ++row) {
        const QListWidgetItem* item = w.list->item(row);
        QCOMPARE(item->data(app::kMarkRole).toInt(), static_cast<int>(progress::markOf(record.at(row))));
        QCOMPARE(item->toolTip(), app::markToolTip(record.at(row)));
    }
    QCOMPARE(w.list->item(positionOf(u'か'))->toolTip(), u"なぞって かけた（2かい）"_qs);
    QCOMPARE(w.list->item(positionOf(u'ん'))->toolTip(), u"とめ・はね・はらいまで かけた（1かい）"_qs);
    QCOMPARE(w.list->item(positionOf(u'い'))->toolTip(), u"まだ"_qs);

    // And the picture shows it: orange in the margin of exactly the marked cells, never over the kana.
    w.list->setCurrentRow(positionOf(u'に'));
    const QImage picture = w.list->viewport()->grab().toImage();
    for (int row = 0; row < catalogue::RSMaxNum; ++row) {
        const QRect cell = w.list->visualRect(w.list->model()->index(row, 0));
        const double kana = app::kanaLeft(*w.list, cell, w.list->item(row)->text());
        const QRect margin = app::markArea(cell, kana).toAlignedRect();
        const bool marked = progress::markOf(record.at(row)) != Mark::None;
        QVERIFY2((markPixels(picture, margin) > 0) == marked, qPrintable(QString::number(row)));
        QVERIFY(margin.width() >= 12);
        QVERIFY(margin.left() >= cell.left());
        // Nothing of the mark outside its own margin: not over the kana, not in the cell before.
        QCOMPARE(markPixels(picture, cell.adjusted(qCeil(kana) - cell.left(), 0, 0, 0)), 0);
        QCOMPARE(markPixels(picture, cell.adjusted(0, 0, margin.left() - 1 - cell.right(), 0)), 0);
    }
    // The list keeps its twelve columns and its keys.
    const QRect last = w.list->visualRect(w.list->model()->index(catalogue::RSMaxNum - 1, 0));
    QCOMPARE(last.left() / w.list->columnWidth(), 11);
    w.list->setFocus();
    QTest::keyClick(w.list, Qt::Key_Down);
    QCOMPARE(w.list->currentRow(), positionOf(u'に') + 1);
    QTest::keyClick(w.list, Qt::Key_Right);
    QCOMPARE(w.list->currentRow(), positionOf(u'に') + 1 + w.list->rowsPerColumn());

    if (const QString shots = qEnvironmentVariable("KT_PROGRESS_SHOTS"); !shots.isEmpty()) {
        w.list->setCurrentRow(positionOf(u'か'));
        QCoreApplication::processEvents();
        QVERIFY(w.form.grab().save(QDir(shots).filePath("list-marks.png")));
    }
}

void TestProgressWindow::playWatchedToTheEnd_isRecorded_anInterruptedOneIsNot() {
    DataHome home;
    const int watched = positionOf(u'ぬ');
    const int interrupted = positionOf(u'ね'); // the long clip
    {
        testsupport::WatchedPlayWindow w(fixtureClips().directory());
        progress::Recorder& recorder = w.form.progress().recorder();
        QTRY_VERIFY(recorder.isLoaded());

        w.press(watched);
        // The selection moving on during the play does not change whose clip it was.
        w.list->setCurrentRow(positionOf(u'あ'));
        QVERIFY(w.notified.wait(10000));
        QCOMPARE(w.notified.last().at(0).value<playback::Notification>(), playback::Notification::Successful);
        QCOMPARE(recorder.record().at(watched).watched.count, 1);
        QCOMPARE(w.list->item(watched)->data(app::kMarkRole).toInt(), static_cast<int>(Mark::Watched));
        QCOMPARE(w.list->item(watched)->toolTip(), u"ひつじゅんを みた（1かい）"_qs);
        QVERIFY(recorder.record().at(positionOf(u'あ')).empty());

        w.press(interrupted);
        QTRY_VERIFY(w.player->isPlaying());
        w.form.close(); // stops the play: an aborted notification
        QTRY_COMPARE(w.notified.size(), 2);
        QCOMPARE(w.notified.last().at(0).value<playback::Notification>(), playback::Notification::Aborted);
        QVERIFY(recorder.record().at(interrupted).empty());
        QVERIFY(w.errors.shown().isEmpty());
    }
    // Kept for the next run.
    const Record onDisk = progress::RecordFile(home.recordFolder()).load().record;
    QCOMPARE(onDisk.at(watched).watched.count, 1);
    QVERIFY(onDisk.at(interrupted).empty());
}

void TestProgressWindow::finishedTracing_isRecordedWithTheStrokesHelped() {
    DataHome home;
    testsupport::PlayWindow w(fixtureClips().directory());
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    progress::Recorder& recorder = w.form.progress().recorder();
    QTRY_VERIFY(recorder.isLoaded());
    const int ku = positionOf(u'く');
    w.list->setCurrentRow(ku);
    action(w.form, "practiceAction")->trigger();
    PracticeView& view = w.form.practice().view();
    QSignalSpy demoEnded(&view, &PracticeView::demonstrationFinished);
    QSignalSpy finished(&view, &PracticeView::roundFinished);

    // A round with a hint: twice backwards, then right.
    trace(view, 0, true);
    trace(view, 0, true);
    QVERIFY(demoEnded.wait(5000));
    QVERIFY(recorder.record().at(ku).empty()); // nothing until the round is finished
    trace(view, 0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(recorder.record().at(ku).traced.count, 1);
    QCOMPARE(recorder.record().at(ku).fewestHelped, 1);
    QCOMPARE(recorder.record().at(ku).tracedUnhelped, 0);
    QCOMPARE(w.list->item(ku)->data(app::kMarkRole).toInt(), static_cast<int>(Mark::Traced));

    // A touch starts again: this round without help.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
    trace(view, 0);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(recorder.record().at(ku).traced.count, 2);
    QCOMPARE(recorder.record().at(ku).fewestHelped, 0);
    QCOMPARE(recorder.record().at(ku).tracedUnhelped, 1);

    // A round left half-way counts for nothing, and its help is not carried into the next character's round.
    const int ha = positionOf(u'は');
    w.list->setCurrentRow(ha);
    trace(view, 0, true);
    trace(view, 0, true);
    QVERIFY(demoEnded.wait(5000));
    const int tsu = positionOf(u'つ');
    w.list->setCurrentRow(tsu);
    trace(view, 0);
    QCOMPARE(finished.size(), 3);
    QVERIFY(recorder.record().at(ha).empty());
    QCOMPARE(recorder.record().at(tsu).fewestHelped, 0);
}

void TestProgressWindow::writtenFromMemory_isRecordedWithItsMark_data() {
    QTest::addColumn<bool>("allStrokesRight");
    QTest::addColumn<bool>("endingsRight");
    QTest::addColumn<Mark>("mark");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("a stroke drawn for the child")
        << false << false << Mark::Written << u"みないで かけた（1かい）"_qs;
    QTest::newRow("an ending not quite") << true << false << Mark::Written << u"みないで かけた（1かい）"_qs;
    QTest::newRow("everything right")
        << true << true << Mark::WrittenWithEndings << u"とめ・はね・はらいまで かけた（1かい）"_qs;
}

void TestProgressWindow::writtenFromMemory_isRecordedWithItsMark() {
    QFETCH(bool, allStrokesRight);
    QFETCH(bool, endingsRight);
    QFETCH(Mark, mark);
    QFETCH(QString, toolTip);
    DataHome home;
    const int position = positionOf(u'め');
    {
        testsupport::PlayWindow w(fixtureClips().directory());
        progress::Recorder& recorder = w.form.progress().recorder();
        QTRY_VERIFY(recorder.isLoaded());

        w.form.progress().recordWritten(position, allStrokesRight, endingsRight);

        QCOMPARE(w.list->item(position)->data(app::kMarkRole).toInt(), static_cast<int>(mark));
        QCOMPARE(w.list->item(position)->toolTip(), toolTip);
        QTRY_VERIFY(recorder.isSaved());
    }
    const progress::CharacterRecord onDisk =
        progress::RecordFile(home.recordFolder()).load().record.at(position);
    QCOMPARE(onDisk.written.count, 1);
    QCOMPARE(onDisk.writtenAllStrokesRight, allStrokesRight ? 1 : 0);
    QCOMPARE(onDisk.writtenEndingsRight, endingsRight ? 1 : 0);
    QCOMPARE(progress::markOf(onDisk), mark);
}

void TestProgressWindow::writingViewsFinishedCharacter_isRecorded_data() {
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("endingNotQuite");
    QTest::addColumn<int>("helped");
    QTest::addColumn<bool>("endingCheck");
    QTest::addColumn<Mark>("mark");
    QTest::addColumn<int>("allStrokesRight");
    // か has three strokes.
    QTest::newRow("all right") << 3 << 0 << 0 << true << Mark::WrittenWithEndings << 1;
    QTest::newRow("an ending not quite") << 2 << 1 << 0 << true << Mark::Written << 1;
    QTest::newRow("a stroke drawn for the child") << 2 << 0 << 1 << true << Mark::Written << 0;
    // With the ending check off nothing says the endings were right.
    QTest::newRow("all right, endings not judged") << 3 << 0 << 0 << false << Mark::Written << 1;
}

void TestProgressWindow::writingViewsFinishedCharacter_isRecorded() {
    QFETCH(int, right);
    QFETCH(int, endingNotQuite);
    QFETCH(int, helped);
    QFETCH(bool, endingCheck);
    QFETCH(Mark, mark);
    QFETCH(int, allStrokesRight);
    DataHome home;
    testsupport::PlayWindow w(fixtureClips().directory());
    progress::Recorder& recorder = w.form.progress().recorder();
    QTRY_VERIFY(recorder.isLoaded());
    const int ka = positionOf(u'か');
    w.list->setCurrentRow(ka);
    action(w.form, "writeAction")->trigger();
    WritingView& view = w.form.writing().view();
    QVERIFY(view.isVisible());
    view.setEndingCheck(endingCheck);

    emit view.characterFinished(3, right, endingNotQuite, helped);

    const progress::CharacterRecord& entry = recorder.record().at(ka);
    QCOMPARE(entry.written.count, 1);
    QCOMPARE(entry.writtenAllStrokesRight, allStrokesRight);
    QCOMPARE(progress::markOf(entry), mark);
    QCOMPARE(w.list->item(ka)->data(app::kMarkRole).toInt(), static_cast<int>(mark));
}

void TestProgressWindow::recordPageEntry_printsOnePage() {
    DataHome home;
    QTemporaryDir userHome;
    const QByteArray realHome = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", realHome); });
    qputenv("HOME", userHome.path().toLocal8Bit());
    progress::RecordFile(home.recordFolder()).save(everyMark());
    testsupport::WatchedPlayWindow w(fixtureClips().directory());
    QTRY_VERIFY(w.form.progress().recorder().isLoaded());
    QAction* entry = action(w.form, "recordPageAction");
    QVERIFY(w.form.findChild<QMenu*>("panelMenu")->actions().contains(entry));
    QCOMPARE(entry->text(), u"できた ひょう"_qs);

    bool shown = false;
    bool toFile = false;
    QString pdf;
    answerDialog<QPrintDialog>(
        [&](QPrintDialog& dialog) {
            toFile = dialog.printer()->outputFormat() == QPrinter::PdfFormat;
            pdf = dialog.printer()->outputFileName();
            toFile ? dialog.accept() : dialog.reject();
        },
        shown);
    entry->trigger();

    QVERIFY(shown);
    if (!toFile)
        QSKIP("A printer is installed here: the dialog was not accepted, so as not to print on it.");
    QVERIFY2(w.errors.shown().isEmpty(), qPrintable(w.errors.shown().value(0).text));
    QCOMPARE(pdf, QDir(userHome.path()).filePath(u"できたひょう.pdf"_qs));
    const QString info = run("pdfinfo", {pdf});
    QCOMPARE(QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1), "1");
    QVERIFY2(info.contains("(A4)"), qPrintable(info));
    // Saved as the sheets are, and said as they are: where the file went.
    auto* saved = w.form.findChild<app::SheetSaveNotice*>();
    QVERIFY(saved);
    QVERIFY(saved->isVisible());
    QCOMPARE(saved->folder(), userHome.path());
    QCOMPARE(QDir(userHome.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"できたひょう.pdf"_qs});
}

void TestProgressWindow::clearEntry_asksFirst_thenPutsTheRecordAside_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("けす") << true;
    QTest::newRow("やめる") << false;
}

void TestProgressWindow::clearEntry_asksFirst_thenPutsTheRecordAside() {
    QFETCH(bool, confirm);
    DataHome home;
    progress::RecordFile(home.recordFolder()).save(everyMark());
    const QByteArray before = testsupport::readWholeFile(home.recordFolder() + "/progress.json");
    testsupport::PlayWindow w(fixtureClips().directory());
    progress::Recorder& recorder = w.form.progress().recorder();
    QTRY_VERIFY(recorder.isLoaded());
    QAction* entry = action(w.form, "clearRecordAction");
    emit w.form.findChild<QMenu*>("panelMenu")->aboutToShow(); // as when the menu opens
    QVERIFY(entry->isEnabled());
    QSignalSpy cleared(&recorder, &progress::Recorder::cleared);

    bool shown = false;
    QString question;
    answerDialog<QMessageBox>(
        [&](QMessageBox& box) {
            question = box.text();
            for (QAbstractButton* button : box.buttons())
                if (button->text() == (confirm ? u"けす"_qs : u"やめる"_qs))
                    button->click();
        },
        shown);
    entry->trigger();

    QVERIFY(shown);
    QCOMPARE(question, Progress::clearQuestion());
    const QDir folder(home.recordFolder());
    if (!confirm) {
        QCOMPARE(recorder.record(), everyMark());
        QCOMPARE(testsupport::readWholeFile(folder.filePath("progress.json")), before);
        QCOMPARE(w.list->item(positionOf(u'ん'))->data(app::kMarkRole).toInt(),
                 static_cast<int>(Mark::WrittenWithEndings));
        return;
    }
    QVERIFY(recorder.record().empty());
    for (int row = 0; row < catalogue::RSMaxNum; ++row)
        QCOMPARE(w.list->item(row)->data(app::kMarkRole).toInt(), static_cast<int>(Mark::None));
    QVERIFY(cleared.wait(10000));
    QVERIFY(!folder.exists("progress.json"));
    const QStringList aside = folder.entryList({"progress.json.old-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(testsupport::readWholeFile(folder.filePath(aside[0])), before);
    // Nothing left to clear.
    emit w.form.findChild<QMenu*>("panelMenu")->aboutToShow(); // as when the menu opens
    QVERIFY(!entry->isEnabled());
}

void TestProgressWindow::unwritableDataFolder_saysSoOnceInThePanel() {
    DataHome home;
    // Where the data folder should be made stands a file: nothing can be kept.
    QVERIFY(QFile(home.recordFolder()).open(QIODevice::WriteOnly));
    testsupport::WatchedPlayWindow w(fixtureClips().directory());
    progress::Recorder& recorder = w.form.progress().recorder();
    QSignalSpy notices(&recorder, &progress::Recorder::notice);
    QSignalSpy saved(&recorder, &progress::Recorder::saved);
    QTRY_VERIFY(recorder.isLoaded());

    auto* notice = w.form.findChild<PanelNotice*>("panelNotice");
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), progress::Recorder::notKeptNotice());
    QVERIFY(notice->geometry().bottom() < w.panel->height());
    QVERIFY(notice->height() >= notice->heightForWidth(notice->width()));
    // Over whatever else the panel shows: the last of the visible children it overlaps.
    QWidget* top = nullptr;
    for (QObject* child : w.panel->children())
        if (auto* widget = qobject_cast<QWidget*>(child);
            widget && widget->isVisible() && widget->geometry().intersects(notice->geometry()))
            top = widget;
    QCOMPARE(top, notice);
    if (const QString shots = qEnvironmentVariable("KT_PROGRESS_SHOTS"); !shots.isEmpty())
        QVERIFY(w.form.grab().save(QDir(shots).filePath("notice.png")));

    // The program goes on: a play plays and is marked for this run, and nothing more is said.
    const int position = positionOf(u'ほ');
    w.press(position);
    QVERIFY(!notice->isVisible()); // the video takes the panel
    QVERIFY(w.notified.wait(10000));
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(recorder.record().at(position).watched.count, 1);
    QCOMPARE(w.list->item(position)->data(app::kMarkRole).toInt(), static_cast<int>(Mark::Watched));
    QCOMPARE(notices.size(), 1); // said once, when the record was read
    QCOMPARE(notices.at(0).at(0).toString(), progress::Recorder::notKeptNotice());
    QVERIFY(!notice->isVisible());
    QVERIFY(w.errors.shown().isEmpty());
}

QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
