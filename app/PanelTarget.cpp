/*
 * Paints the touch card from proportions of its own size, and decides when a widget has to be
 * raised. paintEvent() draws the card, hands a square in its upper part to the picture function
 * given at construction, and puts the caption in what remains below. playPicture() and
 * pencilPicture() are two such functions; they use only the painter, square and colour they are
 * given. raiseOverVisibleSiblings() stands apart and works on any child widget.
 */
#include "app/PanelTarget.h"

#include <QPainter>
#include <QPainterPath>

// `picture` must hold a function: paintEvent() calls it without a check.
PanelTarget::PanelTarget(const QString& caption, QColor colour, Picture picture, QWidget* parent)
    : QAbstractButton(parent), m_colour(colour), m_picture(std::move(picture)) {
    setText(caption);
    setAccessibleName(caption);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_AcceptTouchEvents, false); // a tap reaches us as a click
}

void PanelTarget::playPicture(QPainter& painter, const QRectF& square, const QColor& colour) {
    const QRectF r = square.adjusted(square.width() * 0.2, square.height() * 0.12, -square.width() * 0.1,
                                     -square.height() * 0.12);
    QPainterPath triangle;
    triangle.moveTo(r.topLeft());
    triangle.lineTo(r.right(), r.center().y());
    triangle.lineTo(r.bottomLeft());
    triangle.closeSubpath();
    painter.setPen(QPen(colour, square.width() * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(triangle);
}

void PanelTarget::pencilPicture(QPainter& painter, const QRectF& square, const QColor& colour) {
    // A pencil lying from the top right to the bottom left, its tip on a short line it has just drawn.
    const double s = square.width();
    painter.save();
    painter.translate(square.center());
    // Positive x now points to the top right, so the tip, on the negative side, lands at the
    // bottom left. In a square of side 100 it is 52 from the centre, near (13, 87).
    painter.rotate(-45);
    const QRectF body(-s * 0.32, -s * 0.11, s * 0.56, s * 0.22);
    painter.setPen(QPen(colour.darker(130), s * 0.03));
    painter.setBrush(QColor(0xF6, 0xC4, 0x45));
    painter.drawRect(body);
    painter.setBrush(QColor(0xF2, 0x9B, 0xA0)); // the eraser
    painter.drawRect(QRectF(body.right(), body.top(), s * 0.1, body.height()));
    QPainterPath tip;
    tip.moveTo(body.left(), body.top());
    tip.lineTo(body.left() - s * 0.2, 0);
    tip.lineTo(body.left(), body.bottom());
    tip.closeSubpath();
    painter.setBrush(QColor(0xF4, 0xDE, 0xB8));
    painter.drawPath(tip);
    painter.setBrush(colour.darker(130));
    QPainterPath lead;
    // At 0.12 of the 0.2 taper the wood's half-width is 0.11 * 0.4 = 0.044, so the lead's 0.045
    // follows its sides.
    lead.moveTo(body.left() - s * 0.12, -s * 0.045);
    lead.lineTo(body.left() - s * 0.2, 0);
    lead.lineTo(body.left() - s * 0.12, s * 0.045);
    lead.closeSubpath();
    painter.drawPath(lead);
    painter.restore();
    painter.setPen(QPen(colour, s * 0.05, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(square.left() + s * 0.08, square.bottom() - s * 0.05),
                     QPointF(square.left() + s * 0.3, square.bottom() - s * 0.05));
}

void PanelTarget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double radius = card.width() * 0.16;
    // Opaque: a translucent card would blend the whole target with what lies under it at every repaint.
    QColor fill = isDown() ? m_colour.lighter(160) : QColor(0xFF, 0xFF, 0xFF);
    QColor edge = m_colour;
    // `edge` also colours the picture and a disabled caption, so this one change greys the whole
    // target.
    if (!isEnabled()) {
        fill = QColor(0xF0, 0xF0, 0xF0);
        edge = QColor(0xB8, 0xB8, 0xB8);
    }
    painter.setPen(QPen(edge, card.width() * 0.04));
    painter.setBrush(fill);
    painter.drawRoundedRect(card, radius, radius);

    const double side = card.width() * 0.5;
    // A target 88 by 96 has a card of 84 by 92: the square is 42 wide, from y 11.2 to 53.2, and
    // the caption gets the rest, down to 94.
    const QRectF square(card.center().x() - side / 2, card.top() + card.height() * 0.1, side, side);
    m_picture(painter, square, edge);

    QFont font = this->font();
    font.setPixelSize(int(card.width() * 0.22));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(isEnabled() ? m_colour.darker(140) : edge);
    painter.drawText(QRectF(card.left(), square.bottom(), card.width(), card.bottom() - square.bottom()),
                     Qt::AlignCenter, text());
}

void raiseOverVisibleSiblings(QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    if (!parent)
        return;
    const QObjectList& siblings = parent->children();
    // children() runs from the bottom of the stack to the top, so only siblings after the widget
    // can cover it.
    for (qsizetype i = siblings.indexOf(&widget) + 1; i < siblings.size(); ++i) {
        const auto* above = qobject_cast<const QWidget*>(siblings[i]);
        // Windows among the children, such as menus, are stacked separately and do not count.
        if (above && !above->isWindow() && above->isVisible() &&
            above->geometry().intersects(widget.geometry())) {
            widget.raise();
            for (QObject* sibling : parent->children())
                if (auto* top = qobject_cast<QWidget*>(sibling); top && top->property(kKeepOnTop).toBool())
                    top->raise();
            return;
        }
    }
}
