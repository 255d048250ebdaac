#include "app/PracticeView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabletEvent>
#include <QTouchEvent>

#include "strokes/Renderer.h"

namespace {

constexpr qint64 kAcceptFadeMs = 350; // the pencil turns into ink
constexpr qint64 kMissFadeMs = 450;   // the pencil fades away
constexpr qint64 kStarMs = 900;       // the small star after an accepted stroke
constexpr double kPencilWidth = 5;
const QColor kPencil(0x4A, 0x4A, 0x55);
const QColor kStar(0xF5, 0xB3, 0x2E);
const QColor kPraise(0xE8, 0x55, 0x2F);

qint64 nowNs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed();
}

// A smooth line through the points: quadratic pieces between the midpoints, so that a mouse's corners round.
QPainterPath pencilPath(const std::vector<QPointF>& points) {
    QPainterPath path(points.front());
    if (points.size() == 1) {
        path.lineTo(points.front());
        return path;
    }
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.back());
    return path;
}

void drawPencil(QPainter& painter, const std::vector<QPointF>& points, double opacity) {
    if (points.empty() || opacity <= 0)
        return;
    QColor colour = kPencil;
    colour.setAlphaF(static_cast<float>(opacity));
    painter.setPen(QPen(colour, kPencilWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pencilPath(points));
}

void drawStar(QPainter& painter, QPointF centre, double radius, double opacity) {
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 ? radius * 0.45 : radius;
        const QPointF p = centre + QPointF(std::cos(angle), std::sin(angle)) * r;
        i == 0 ? star.moveTo(p) : star.lineTo(p);
    }
    star.closeSubpath();
    QColor fill = kStar;
    fill.setAlphaF(static_cast<float>(opacity));
    QColor edge(0xD0, 0x80, 0x10);
    edge.setAlphaF(static_cast<float>(opacity));
    painter.setPen(QPen(edge, 1.5));
    painter.setBrush(fill);
    painter.drawPath(star);
}

} // namespace

PracticeView::PracticeView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, &PracticeView::tick);
    m_clock.start();
}

PracticeView::~PracticeView() = default;

QString PracticeView::praiseText() {
    return QStringLiteral("よくできました");
}

QString PracticeView::praise() const {
    return finished() ? praiseText() : QString();
}

void PracticeView::start(const strokes::Character& character) {
    std::vector<std::vector<QPointF>> paths;
    for (const strokes::Stroke& s : character.strokes()) {
        std::vector<QPointF> path;
        for (const QPointF& p : s.penPath())
            path.push_back(p / strokes::kBoxSize);
        paths.push_back(std::move(path));
    }
    m_character = &character;
    m_session = std::make_unique<practice::Session>(std::move(paths));
    m_timeline.emplace(character);
    restart();
}

void PracticeView::restart() {
    if (m_session)
        m_session->restart();
    m_done = 0;
    m_boardDone = -1;
    m_pencil.clear();
    m_penDown = false;
    m_fades.clear();
    m_demo.reset();
    m_hinted = false;
    m_starStroke = -1;
    m_tick.stop();
    rebuildBoard();
    update();
    emit roundStarted();
}

QPointF PracticeView::toBox(QPointF viewPoint) const {
    return (viewPoint - kWritingBox.topLeft()) / kWritingBox.width();
}

void PracticeView::rebuildBoard() {
    const qreal ratio = devicePixelRatioF();
    m_board = QPixmap((QSizeF(size()) * ratio).toSize());
    m_board.setDevicePixelRatio(ratio);
    strokes::Style style;
    m_board.fill(style.paper);
    m_boardDone = m_done;
    m_boardNumber = false;
    if (!m_character)
        return;
    QPainter painter(&m_board);
    style.numbers = false;
    style.penTip = false;
    strokes::Moment moment;
    moment.finished = m_done;
    strokes::drawCharacter(painter, kWritingBox, *m_character, moment, style);
    // After a hint the stroke keeps its number, so the child sees where to begin.
    if (m_hinted && m_done < m_character->strokeCount()) {
        strokes::drawNumber(painter, kWritingBox, *m_character, m_done, style.highlight, style);
        m_boardNumber = true;
    }
}

void PracticeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuildBoard();
}

void PracticeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_board);
    if (!m_character)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const qint64 now = m_clock.elapsed();
    strokes::Style style;

    // Strokes accepted since the board was drawn: their ink fades in while the pencil fades out.
    for (int k = std::max(m_boardDone, 0); k < m_done; ++k) {
        double ink = 1;
        for (const Fade& f : m_fades)
            if (f.accepted && f.stroke == k)
                ink = std::clamp(double(now - f.startMs) / kAcceptFadeMs, 0.0, 1.0);
        QColor colour = style.ink;
        colour.setAlphaF(static_cast<float>(ink));
        strokes::drawShare(painter, kWritingBox, *m_character, k, colour);
    }
    for (const Fade& f : m_fades) {
        const double span = f.accepted ? kAcceptFadeMs : kMissFadeMs;
        drawPencil(painter, f.points, 1 - std::clamp(double(now - f.startMs) / span, 0.0, 1.0));
    }

    if (m_demo) {
        const double seconds = (now - m_demo->startMs) / 1000.0;
        const strokes::Moment moment = strokes::partwayLength(
            *m_character, m_demo->stroke, m_timeline->drawnAfter(m_demo->stroke, seconds));
        strokes::Style demo;
        demo.writingBox = false;
        demo.paleGlyph = false;
        strokes::drawCharacter(painter, kWritingBox, *m_character, moment, demo);
    }

    if (m_starStroke >= 0) {
        const double t = double(now - m_starMs) / kStarMs;
        if (t < 1) {
            const QPointF end =
                strokes::boxToTarget(kWritingBox).map(m_character->stroke(m_starStroke).end());
            const double grow = std::min(1.0, t * 4);
            drawStar(painter, end + QPointF(14, -14), 11 * grow, t < 0.6 ? 1 : (1 - t) / 0.4);
        }
    }

    drawPencil(painter, m_pencil, 1);

    if (finished()) {
        // Written down the margin right of the box, as a teacher writes beside a child's work, so that the
        // finished character stays whole.
        QFont font = this->font();
        font.setPixelSize(30);
        font.setBold(true);
        painter.setFont(font);
        const QString text = praiseText();
        const double x = kWritingBox.right() + 6;
        const double width = kVisibleWidth - 4 - x;
        const double step = 36;
        const double top = kWritingBox.center().y() - step * text.size() / 2 + 14;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawRoundedRect(QRectF(x, top - 34, width, step * text.size() + 42), 12, 12);
        drawStar(painter, QPointF(x + width / 2, top - 14), 13, 1);
        painter.setPen(kPraise);
        for (int i = 0; i < text.size(); ++i)
            painter.drawText(QRectF(x, top + i * step, width, step), Qt::AlignCenter, text.mid(i, 1));
    }

    if (m_pendingInputNs >= 0) {
        emit pencilPainted(nowNs() - m_pendingInputNs);
        m_pendingInputNs = -1;
    }
}

QRectF PracticeView::pencilBounds(std::size_t from) const {
    QRectF bounds(m_pencil[from], QSizeF(0, 0));
    for (std::size_t i = from; i < m_pencil.size(); ++i)
        bounds = bounds.united(QRectF(m_pencil[i], QSizeF(0, 0)));
    const double margin = kPencilWidth + 2;
    return bounds.adjusted(-margin, -margin, margin, margin);
}

void PracticeView::penDown(QPointF p) {
    if (!m_session || m_demo)
        return;
    if (m_session->finished()) {
        restart();
        return;
    }
    m_penDown = true;
    m_pencil.assign(1, p);
    m_pendingInputNs = nowNs();
    update(pencilBounds(0).toAlignedRect());
}

void PracticeView::penMove(QPointF p) {
    if (!m_penDown)
        return;
    if (p == m_pencil.back())
        return;
    m_pencil.push_back(p);
    m_pendingInputNs = nowNs();
    // The smoothed line changes from the point before the previous one on.
    update(pencilBounds(m_pencil.size() >= 3 ? m_pencil.size() - 3 : 0).toAlignedRect());
}

void PracticeView::penUp() {
    if (!m_penDown)
        return;
    m_penDown = false;
    std::vector<QPointF> attempt = std::move(m_pencil);
    m_pencil.clear();
    // A touch that never moved is not a stroke: nothing is checked and nothing is held against the child.
    double spread = 0;
    for (const QPointF& p : attempt)
        spread = std::max(spread, QLineF(attempt.front(), p).length());
    if (spread < 3) {
        update();
        return;
    }

    std::vector<QPointF> inBox;
    inBox.reserve(attempt.size());
    for (const QPointF& p : attempt)
        inBox.push_back(toBox(p));
    const practice::Session::Turn turn = m_session->submit(inBox);
    const qint64 now = m_clock.elapsed();
    const bool accepted = turn.outcome == practice::Session::Outcome::Accepted;
    m_fades.push_back({std::move(attempt), accepted, turn.stroke, now});
    if (accepted) {
        m_done = turn.stroke + 1;
        m_hinted = false;
        m_starStroke = turn.stroke;
        m_starMs = now;
    }
    emit strokeChecked(turn.stroke, static_cast<int>(turn.outcome));
    if (turn.outcome == practice::Session::Outcome::MissedHint)
        startDemo(turn.stroke, false);
    else if (turn.outcome == practice::Session::Outcome::DrawnForChild)
        startDemo(turn.stroke, true);
    else if (accepted && m_session->finished())
        emit roundFinished();
    ensureTicking();
    update();
}

void PracticeView::cancelPen() {
    m_penDown = false;
    m_pencil.clear();
    update();
}

void PracticeView::startDemo(int stroke, bool forChild) {
    // It begins once the missed pencil has faded.
    m_demo = Demo{stroke, forChild, m_clock.elapsed() + kMissFadeMs};
    emit demonstrationStarted(stroke, forChild);
}

void PracticeView::ensureTicking() {
    if (!m_tick.isActive())
        m_tick.start();
}

void PracticeView::tick() {
    const qint64 now = m_clock.elapsed();
    std::erase_if(m_fades, [now](const Fade& f) {
        return now - f.startMs >= (f.accepted ? kAcceptFadeMs : kMissFadeMs);
    });
    if (m_demo) {
        const double seconds = (now - m_demo->startMs) / 1000.0;
        const double duration =
            m_timeline->strokeEnd(m_demo->stroke) - m_timeline->strokeStart(m_demo->stroke);
        if (seconds >= duration) {
            const Demo demo = *m_demo;
            m_demo.reset();
            if (demo.forChild) {
                m_done = demo.stroke + 1;
                m_hinted = false;
            } else {
                m_hinted = true;
                m_boardDone = -1; // draw the number on the board
            }
            emit demonstrationFinished(demo.stroke, demo.forChild);
            if (demo.forChild && m_session->finished())
                emit roundFinished();
        }
    }
    const bool inkFading =
        std::any_of(m_fades.begin(), m_fades.end(), [](const Fade& f) { return f.accepted; });
    if (!inkFading &&
        (m_boardDone != m_done || m_boardNumber != (m_hinted && m_done < m_character->strokeCount())))
        rebuildBoard();
    const bool starShining = m_starStroke >= 0 && now - m_starMs < kStarMs;
    if (m_fades.empty() && !m_demo && !starShining)
        m_tick.stop();
    update();
}

void PracticeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // a right click asks the panel for its menu
        return;
    }
    penDown(event->position());
}

void PracticeView::mouseMoveEvent(QMouseEvent* event) {
    penMove(event->position());
}

void PracticeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        penUp();
}

void PracticeView::tabletEvent(QTabletEvent* event) {
    // Accepted, so that no mouse events are made from the pen as well.
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress:
        penDown(event->position());
        break;
    case QEvent::TabletMove:
        penMove(event->position());
        break;
    case QEvent::TabletRelease:
        penUp();
        break;
    default:
        break;
    }
}

bool PracticeView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // The first finger draws; accepting the touch keeps Qt from making mouse events of it too.
        auto* touch = static_cast<QTouchEvent*>(event);
        event->accept();
        if (touch->points().isEmpty())
            return true;
        const QPointF p = touch->points().first().position();
        if (event->type() == QEvent::TouchBegin)
            penDown(p);
        else if (event->type() == QEvent::TouchUpdate)
            penMove(p);
        else if (event->type() == QEvent::TouchEnd)
            penUp();
        else
            cancelPen();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}
