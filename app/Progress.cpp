/*
 * Listens for finished plays, traced rounds and written characters and hands them to m_recorder,
 * whose signals refresh the list's marks and show notices in the panel. A play is credited to the
 * position given to playStarting(); tracing and writing are credited to the row selected when they
 * finish. The strokes that needed help are gathered from the start of a round to its end. Two menu
 * entries print the record or clear it.
 */
#include "app/Progress.h"

#include <QKeySequence>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "app/HiraListBox.h"
#include "app/ListMarks.h"
#include "app/PanelMenu.h"
#include "app/PanelNotice.h"
#include "app/PracticeView.h"
#include "app/RecordPrinting.h"
#include "app/WritingView.h"

Progress::Progress(QWidget& window, PanelMenu& menu, HiraListBox& list, QWidget& panel,
                   PracticeView& practiceView, const QString& folder,
                   std::function<void(const QString& file)> pdfSaved)
    : QObject(&window), m_window(window), m_list(list), m_recorder(folder), m_notice(new PanelNotice(panel)),
      m_pdfSaved(std::move(pdfSaved)) {
    app::installMarks(list);
    connect(&m_recorder, &progress::Recorder::changed, this,
            [this] { app::showMarks(m_list, m_recorder.record()); });
    connect(&m_recorder, &progress::Recorder::notice, m_notice, &PanelNotice::say);

    connect(&practiceView, &PracticeView::roundStarted, this, [this] { m_helped.clear(); });
    // A set, because one stroke can demonstrate itself twice in a round, first as a hint and then
    // for the child: it still counts as one helped stroke.
    connect(&practiceView, &PracticeView::demonstrationStarted, this,
            [this](int stroke, bool) { m_helped.insert(stroke); });
    connect(&practiceView, &PracticeView::roundFinished, this, [this] {
        // The current row is -1 when nothing is selected; then there is no character to credit.
        if (m_list.currentRow() >= 0)
            m_recorder.recordTraced(m_list.currentRow(), static_cast<int>(m_helped.size()));
    });

    menu.addSeparator();
    // Ctrl+D (できた) and Ctrl+Shift+Delete: no control of the window uses either.
    menu.addEntry(
        QStringLiteral("recordPageAction"), QStringLiteral("できた ひょう"),
        {QKeySequence(Qt::CTRL | Qt::Key_D)}, [this] { printRecord(); }, [] { return true; });
    menu.addEntry(
        QStringLiteral("clearRecordAction"), QStringLiteral("きろくを けす"),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)}, [this] { clearAfterQuestion(); },
        [this] { return !m_recorder.record().empty(); });
}

void Progress::playStarting(int position) {
    m_playing = position;
    // The video takes the panel: a notice would only be hidden behind it.
    m_notice->dismiss();
}

// Any notification but Successful records nothing. The position was kept at the press, so
// selecting another character during the clip does not change which one is credited.
void Progress::playEnded(playback::Notification notification) {
    if (notification == playback::Notification::Successful && m_playing >= 0)
        m_recorder.recordWatched(m_playing);
}

void Progress::recordWritten(int position, bool allStrokesRight, bool endingsRight) {
    m_recorder.recordWritten(position, allStrokesRight, endingsRight);
}

void Progress::recordWritingOf(WritingView& view) {
    // The view is both the sender and the captured reference: the connection ends with it, so the
    // reference cannot outlive it.
    connect(&view, &WritingView::characterFinished, this,
            [this, &view](int strokes, int right, int endingNotQuite, int helped) {
                if (m_list.currentRow() < 0)
                    return;
                const bool allStrokes = helped == 0;
                // Of three strokes, all right with the ending check on, both flags are true; one
                // ending not quite right leaves only allStrokes, and one helped stroke makes both
                // false.
                const bool endings =
                    allStrokes && endingNotQuite == 0 && right == strokes && view.endingCheck();
                recordWritten(m_list.currentRow(), allStrokes, endings);
            });
}

void Progress::printRecord() {
    // Without a saved file there is nothing to tell. m_pdfSaved is tested too, since calling an
    // empty std::function throws.
    if (const std::optional<QString> saved =
            app::printRecord(&m_window, m_recorder.record(), QDate::currentDate());
        saved && m_pdfSaved)
        m_pdfSaved(*saved);
}

QString Progress::clearQuestion() {
    return QStringLiteral("いままでの きろくを けして、はじめから やりなおしますか？");
}

void Progress::clearAfterQuestion() {
    QMessageBox question(QMessageBox::Question, QStringLiteral("きろくを けす"), clearQuestion(),
                         QMessageBox::NoButton, &m_window);
    question.setObjectName(QStringLiteral("clearRecordQuestion"));
    question.setInformativeText(QStringLiteral("まえの きろくは べつの なまえで のこります。"));
    QPushButton* clear = question.addButton(QStringLiteral("けす"), QMessageBox::DestructiveRole);
    QPushButton* keep = question.addButton(QStringLiteral("やめる"), QMessageBox::RejectRole);
    // Enter, Escape and closing the box all lead to keeping the record; clearing takes a
    // deliberate choice.
    question.setDefaultButton(keep);
    question.setEscapeButton(keep);
    question.exec();
    // The buttons are custom ones, for which exec() returns an opaque value, so the clicked button
    // itself is compared.
    if (question.clickedButton() == clear)
        m_recorder.clear();
}
