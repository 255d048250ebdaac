#pragma once
// The practice board in the panel: the child traces the selected character stroke by stroke on the writing
// box, the 十字 guide and the pale glyph, drawn by the stroke library exactly where the clips draw them.
//
// Input: mouse, pen tablet and touch: one hand draws a stroke, followed from its press to its lift (the
// finger that began it by its id; other fingers, or a palm under a pen, never add to it, end it or clear it).
// The stroke asked for shows its number and start as the clip does. The pencil follows the hand: each new
// point repaints only the pencil's newest piece over a cached picture of the board. On pen lift the attempt
// goes to the round (practice::Session): accepted, its ink fades in under the child's own line, which stays,
// with a small star; missed, it fades away, and the first miss shows a gentle sign where it went wrong; on
// the second miss the stroke draws itself on the guide and on the third it is drawn for the child. After the
// last stroke the character stays with the praise and a star per stroke, filled for those done alone; a
// touch starts again. The view keeps nothing (Progress records its rounds). Animations run on a 60 Hz timer
// on the UI thread, only while something moves.

#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include "app/StrokeFinger.h"
#include "practice/Session.h"
#include "strokes/Character.h"
#include "strokes/Timeline.h"

class PracticeView : public QWidget {
    Q_OBJECT

public:
    // Where the writing box lies in the view: the clips' 640-pixel box at the panel's half size.
    static constexpr QRectF kWritingBox{96, 20, 320, 320};
    static constexpr int kWidth = 520; // the clip's half size, from the panel's top-left corner...
    static constexpr int kHeight = 360;
    static constexpr int kVisibleWidth = 512; // ...of which the panel shows this much

    explicit PracticeView(QWidget* parent = nullptr);
    ~PracticeView() override;

    // The board drawn `scale` times its size (the window made bigger); input is mapped back, so everything
    // else (kWritingBox, the attempts, ownLines()) stays in the board's own pixels. Resizes the view.
    void setScale(double scale);
    double scale() const { return m_scale; }

    // Starts a round on `character` (kept by reference: the stroke library outlives the view).
    void start(const strokes::Character& character);
    // Starts the round on the same character again.
    void restart();

    const strokes::Character* character() const { return m_character; }
    const practice::Session* session() const { return m_session.get(); }
    // Strokes shown in ink (accepted or drawn for the child).
    int doneStrokes() const { return m_done; }
    // The stroke drawing itself at the moment, or -1.
    int demonstratingStroke() const { return m_demo ? m_demo->stroke : -1; }
    bool finished() const { return m_session && m_session->finished() && !m_demo; }
    // The word of praise shown, or an empty string.
    QString praise() const;
    // The word of praise for a round done all alone; "できたね" or "がんばったね" when strokes were drawn for
    // the child.
    static QString praiseText();
    // Strokes the child has done alone in this round (not drawn for them).
    int doneAlone() const;
    // The child's own lines of the accepted strokes, kept in pencil over the ink, in view pixels.
    const std::vector<std::vector<QPointF>>& ownLines() const { return m_ownLines; }
    // Whether the sign of where the last attempt went wrong is showing.
    bool showsMissSign() const { return m_missSign.has_value(); }

    // How the last accepted stroke ended against its taught ending (mentioned with a mark; it still counts).
    practice::EndingFault lastEnding() const { return m_lastEnding; }

signals:
    // A pen lift was checked against `stroke`; outcome is a practice::Session::Outcome.
    void strokeChecked(int stroke, int outcome);
    // A stroke starts drawing itself (after the second miss, or for the child after the third).
    void demonstrationStarted(int stroke, bool forChild);
    void demonstrationFinished(int stroke, bool forChild);
    // A round begins on the first stroke (start(), restart(), a touch after the praise).
    void roundStarted();
    // The last stroke is done: the praise is shown.
    void roundFinished();
    // The pencil's newest point has been painted: nanoseconds from its input event's arrival.
    void pencilPainted(qint64 delayNs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Fade {
        std::vector<QPointF> points; // the attempt, in view pixels
        bool accepted = false;
        int stroke = 0;
        qint64 startMs = 0;
    };
    struct MissSign {
        QPointF place; // view pixels
        std::optional<QPointF> towards;
        qint64 startMs = 0;
    };
    struct EndingMark {
        QPointF at;      // view pixels
        QPointF heading; // the way the stroke went at its end
        practice::EndKind taught = practice::EndKind::Stop;
        qint64 startMs = 0;
    };
    enum class Source { None, Mouse, Pen, Finger }; // what draws the stroke in progress
    struct Demo {
        int stroke = 0;
        bool forChild = false;
        qint64 startMs = 0;
    };

    void begin(Source source, QPointF p);
    void finish();
    void penDown(QPointF p);
    void penMove(QPointF p);
    void penUp();
    void cancelPen(); // the system took the touch away: the line is dropped unchecked
    void startDemo(int stroke, bool forChild);
    void tick();
    void rebuildBoard();
    void ensureTicking();
    QRectF pencilBounds(std::size_t from) const;
    QRect inWidget(const QRectF& board) const;
    QPointF toBox(QPointF viewPoint) const;

    const strokes::Character* m_character = nullptr;
    std::unique_ptr<practice::Session> m_session;
    std::optional<strokes::Timeline> m_timeline;
    int m_done = 0;       // strokes in ink
    int m_boardDone = -1; // strokes the cached board shows in ink (-1: none built)
    bool m_boardNumber = false;
    QPixmap m_board;
    std::vector<QPointF> m_pencil; // the attempt being drawn, in view pixels
    bool m_penDown = false;
    std::vector<Fade> m_fades;
    std::optional<Demo> m_demo;
    bool m_hinted = false; // the current stroke has shown itself: keep its number
    int m_starStroke = -1;
    qint64 m_starMs = 0;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_pendingInputNs = -1;                 // arrival of the newest unpainted pencil point
    std::vector<std::vector<QPointF>> m_ownLines; // accepted attempts, in view pixels
    std::vector<bool> m_alone;                    // per stroke: done by the child alone
    std::optional<MissSign> m_missSign;
    StrokeFinger m_finger;
    Source m_source = Source::None;
    std::vector<double> m_pencilMs; // when each pencil point came, for the ending
    std::optional<EndingMark> m_endingMark;
    practice::EndingFault m_lastEnding = practice::EndingFault::None;
    double m_scale = 1;
};
