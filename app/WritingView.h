#pragma once
// The writing board in the panel (かいてみる): the child writes the selected character from memory in the
// empty writing box with its 十字, stroke by stroke; each stroke is judged on pen lift by the round
// (practice::WritingSession) and stays in pencil as the child drew it.
//
// What was wrong is shown as pictures with a few words of hiragana in the margin right of the box: the
// stroke an attempt matched, on a small model, with the stroke asked for (its number and start) blinking; an
// arrow along the stroke for one drawn backwards; a mark where a stroke begins or ends for one begun or
// ended far; an ending mark (とめ・はね・はらい) at the end of a stroke that counts but ends wrongly. A wrong
// stroke fades after its feedback. After the second miss the stroke's start and direction stay in the box;
// after the third it is drawn for the child (counted as helped). At the end the child's character stands
// beside the model, the same size, with the model's numbers and a mark at each stroke: right (a star),
// ending not quite (a ring), helped (a blue dot), and "よくできました". A touch then starts again.
//
// Input: mouse, pen tablet (pressure) and touch (the finger that began a stroke), through PenInput. Positions
// are the child's: the round places the model where their first strokes put the character. Nothing is
// saved; characterFinished() tells whoever records progress. Animations run on a 60 Hz timer on the UI
// thread, only while something moves. Kept by reference: the character (the stroke library outlives the
// view).

#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include "app/PenInput.h"
#include "practice/WritingSession.h"
#include "strokes/Character.h"

class WritingView : public QWidget {
    Q_OBJECT

public:
    // The box where the clips and the tracing board have it: the clips' 640-pixel box at half size.
    static constexpr QRectF kWritingBox{96, 20, 320, 320};
    static constexpr int kWidth = 520; // from the panel's top-left corner...
    static constexpr int kHeight = 360;
    static constexpr int kVisibleWidth = 512; // ...of which the panel shows this much
    // The margin right of the box: the small model, and the words under it.
    static constexpr QRectF kSmallModel{421, 22, 86, 86};
    static constexpr QRectF kWordsColumn{419, 114, 90, 120};
    // The comparison at the end: the child's character and the model, side by side, the same size.
    static constexpr QRectF kChildBox{22, 14, 228, 228};
    static constexpr QRectF kModelBox{262, 14, 228, 228};

    explicit WritingView(QWidget* parent = nullptr);
    ~WritingView() override;

    // The board drawn `scale` times its size (the window made bigger); input is mapped back, so everything
    // else works in the board's own pixels.
    void setScale(double scale);
    double scale() const { return m_scale; }

    // Starts a round on `character`.
    void start(const strokes::Character& character);
    void restart();
    // The ending check (on by default); off, a stroke's ending is not judged.
    void setEndingCheck(bool on);
    bool endingCheck() const { return m_endingCheck; }

    const strokes::Character* character() const { return m_character; }
    const practice::WritingSession* session() const { return m_session.get(); }
    // The last stroke's judgement, while its feedback shows.
    const practice::WritingSession::Turn* feedback() const {
        return m_feedback ? &m_feedback->turn : nullptr;
    }
    // The stroke's start and direction are shown in the box (after a second miss).
    bool hinting() const { return m_hint; }
    // The stroke being drawn for the child, or -1.
    int helpingStroke() const { return m_help ? m_help->stroke : -1; }
    // Every stroke done and the comparison shown.
    bool finished() const { return m_session && m_session->finished() && !m_help; }
    QString praise() const;
    static QString praiseText();

signals:
    // A pen lift was judged as `stroke`; outcome is a practice::Session::Outcome.
    void strokeJudged(int stroke, int outcome);
    void helpStarted(int stroke);
    void helpFinished(int stroke);
    // The last stroke is done: `right` strokes right, `endingNotQuite` with the ending not quite, `helped`
    // drawn for the child (they add up to `strokes`).
    void characterFinished(int strokes, int right, int endingNotQuite, int helped);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Fade {
        std::vector<QPointF> points;
        qint64 startMs = 0;
    };
    struct Shown {
        practice::WritingSession::Turn turn;
        std::vector<QPointF> asked; // the stroke asked for, placed, in view pixels
        std::vector<QPointF> drawn; // the attempt, in view pixels
        qint64 startMs = 0;
    };
    struct Help {
        int stroke = 0;
        std::vector<QPointF> path; // placed, in view pixels
        qint64 startMs = 0;
    };

    void penDown(const PenInput::Point& p);
    void penMove(const PenInput::Point& p);
    void penUp(const PenInput::Point& p);
    void judge(std::vector<QPointF> drawn);
    void tick();
    void ensureTicking();
    void finishRound();
    std::vector<QPointF> placedStroke(int k) const; // the model's stroke k where the child's character is
    QPointF toBox(QPointF viewPoint) const;
    PenInput::Point unscaled(PenInput::Point p) const;
    void paintBoard(QPainter& painter, qint64 now);
    void paintComparison(QPainter& painter);

    const strokes::Character* m_character = nullptr;
    std::unique_ptr<practice::WritingSession> m_session;
    bool m_endingCheck = true;
    PenInput m_input;
    std::vector<QPointF> m_pencil; // view pixels
    std::vector<practice::PenSample> m_samples;
    std::vector<std::vector<QPointF>> m_kept; // each stroke as it stays on the board (view pixels)
    std::vector<bool> m_keptHelped;
    std::optional<Fade> m_fade;
    std::optional<Shown> m_feedback;
    std::optional<Help> m_help;
    bool m_hint = false;
    double m_scale = 1;
    QTimer m_tick;
    QElapsedTimer m_clock;
};
