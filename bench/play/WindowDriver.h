#pragma once
// Drives the program's real main window as a person would: pick an entry in the list, press the play button
// ("Button1"), wait for the player's notification. Everything is found by object name with findChild, so
// the window is used exactly as the program builds it.

#include <set>
#include <string>

#include <sys/resource.h>

class QFrame;
class QPushButton;
class QWidget;
class TForm1;

namespace playback {
class MediaPlayer;
}

namespace bench {

class PaintClockApplication;

struct Play {
    long long pressNs = 0;    // when the press is queued, to be delivered from the event loop
    long long handledNs = 0;  // when the press handler has returned (the player has been told to play)
    long long notifiedNs = 0; // when the player's notification arrived
    bool notified = false;    // false: no notification within the time allowed
    double cpuSeconds = 0;    // user + system CPU of the whole process from press to notification
    long minorFaults = 0;     // page faults of the whole process over the same time
    // The same CPU time by thread: the UI thread, Qt's X event reader, and every other thread (the
    // decoding thread above all); from the threads' run times, so a thread that ended meanwhile is missed.
    double uiCpuSeconds = 0;
    double xEventsCpuSeconds = 0;
    double otherCpuSeconds = 0;
};

class WindowDriver {
public:
    // Throws std::runtime_error when a control is missing.
    explicit WindowDriver(TForm1& form);

    // Shows the window; returns once its first paint has been shown (false after timeoutMs without one) and,
    // with waitForReady, playback has got ready as the program's main has it do. Without warmUp, playback
    // only loads the video libraries after the first paint, as the program did before it warmed playback up:
    // for comparison.
    bool showAndWaitForFirstPaint(PaintClockApplication& application, int timeoutMs, bool warmUp = true,
                                  bool waitForReady = true);
    // When the first paint was shown and when playback got ready (monotonicNanos(); -1: not yet).
    long long firstPaintNs() const { return m_firstPaintNs; }
    long long readyNs() const { return m_readyNs; }

    // Selects list position, lets the event loop go idle (unless not settleFirst: a press at once), then
    // presses the play button from the event loop (as a click arrives) and waits for the notification of that
    // play.
    Play play(int position, int timeoutMs, bool settleFirst = true);

    // The video widget of the current clip: the panel's child, or nullptr while there is none.
    QWidget* videoWidget() const;
    // Whether widget is a video widget in the panel (the panel has other children: its idle face, its signs).
    bool isVideoWidget(const QWidget* widget) const;
    QFrame& panel() const { return *m_panel; }
    TForm1& form() const { return m_form; }
    // The shared objects mapped when the window was first painted, before the video libraries load.
    const std::set<std::string>& librariesAtFirstPaint() const { return m_librariesAtFirstPaint; }

    // Runs the event loop for ms milliseconds.
    static void settle(int ms);

private:
    TForm1& m_form;
    QPushButton* m_button;
    QFrame* m_panel;
    playback::MediaPlayer* m_player;
    std::set<std::string> m_librariesAtFirstPaint;
    long long m_firstPaintNs = -1;
    long long m_readyNs = -1;
};

double cpuSeconds(const rusage& usage);

} // namespace bench
