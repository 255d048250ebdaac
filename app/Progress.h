#pragma once
// The learner's record in the window: what is done goes into the record (progress::Recorder), the list shows
// the marks, the panel says the record's one-time notices, and the panel's menu prints the record page
// ("できた ひょう") or starts again ("きろくを けす", after a question).
//
// What is recorded, beside the window's own handlers (which it never changes):
//   - watched: a play that the device reports as played to its end (the same notification as
//     MediaPlayer1Notify), for the character whose clip the press wrote;
//   - traced: a finished round of なぞってみる, with the strokes that showed themselves or were drawn for
//     the child;
//   - written: recordWritten(), called when a character has been written from memory.
// UI thread only; made and owned by the window.

#include <functional>
#include <set>

#include <QObject>
#include <QString>

#include "playback/Notification.h"
#include "progress/Recorder.h"

class HiraListBox;
class PanelMenu;
class PanelNotice;
class PracticeView;
class WritingView;
class QWidget;

class Progress : public QObject {
    Q_OBJECT

public:
    // `folder`: the record's data folder (progress::RecordFile::defaultFolder() in the program);
    // `pdfSaved`: told where the record page went when it was saved as a PDF file.
    Progress(QWidget& window, PanelMenu& menu, HiraListBox& list, QWidget& panel, PracticeView& practiceView,
             const QString& folder, std::function<void(const QString& file)> pdfSaved);

    progress::Recorder& recorder() { return m_recorder; }
    PanelNotice& notice() { return *m_notice; }

    // A press has written the clip of list position `position` and is about to play it.
    void playStarting(int position);
    // The device's notification for that play.
    void playEnded(playback::Notification notification);
    // A character has been written from memory (かいてみる): allStrokesRight when the child wrote every
    // stroke (none drawn for them), endingsRight when every ending was judged right as well.
    void recordWritten(int position, bool allStrokesRight, bool endingsRight);
    // Records each character `view` sees finished, for the list's selected character; endings count only
    // while the view judges them.
    void recordWritingOf(WritingView& view);

    // The menu's entries: print the record page; clear the record once the question is answered "けす".
    void printRecord();
    void clearAfterQuestion();

    static QString clearQuestion();

private:
    QWidget& m_window;
    HiraListBox& m_list;
    progress::Recorder m_recorder;
    PanelNotice* m_notice; // owned by the panel
    std::function<void(const QString&)> m_pdfSaved;
    int m_playing = -1;     // the list position whose clip plays
    std::set<int> m_helped; // strokes of the round under way that were shown or drawn for the child
};
