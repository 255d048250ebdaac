/*
 * Paints the selected character and its stroke count on a card that fills the panel, and stacks
 * touch buttons in a separate column raised over it. Both widgets start hidden, and callers switch
 * each one on or off. Sizes are fixed in design pixels and multiplied by scale(): by the painter
 * inside the card, and by relayout() for the widgets, which an event filter runs again when the
 * panel is resized. Each target keeps its own test, which refresh() turns into its enabled state.
 */
#include "app/IdlePanel.h"

#include <stdexcept>

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "app/ErrorDialog.h"
#include "strokes/Character.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"

namespace {

// Where the clips draw the writing box in the panel (their 640-pixel box at half size), and the column.
constexpr QRectF kWritingBox{96, 20, 320, 320};
constexpr QRectF kColumn{420, 20, 88, 326};
// Three targets and two gaps take 3 * 96 + 2 * 10 = 308 of the column's 326 design pixels; a
// fourth would need 414.
constexpr double kTargetHeight = 96;
constexpr double kTargetGap = 10;

// The selected character, pale, as the child will write it, and how many strokes it has.
class CharacterCard : public QWidget {
public:
    CharacterCard(QWidget* parent, const IdlePanel& idle) : QWidget(parent), m_idle(idle) {
        // Qt does not clear the background for this widget, so paintEvent() has to fill the whole
        // rectangle, even with no character to draw.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    char16_t character = 0;
    const strokes::Character* strokes() const {
        return character ? &strokes::StrokeLibrary::builtIn().character(character) : nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        strokes::Style style;
        painter.fillRect(rect(), style.paper);
        const strokes::Character* character = strokes();
        if (!character)
            return;
        painter.scale(m_idle.scale(), m_idle.scale());
        style.numbers = false;
        style.penTip = false;
        strokes::drawCharacter(painter, kWritingBox, *character, strokes::Moment{}, style);

        // The count down the left margin: the number big, the word small beneath it.
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter is already scaled, so font sizes and rectangles here are design pixels: on a
        // panel 1024 wide the scale is 2 and 52 comes out as 104.
        QFont font = this->font();
        font.setBold(true);
        font.setPixelSize(52);
        painter.setFont(font);
        painter.setPen(style.numberDone);
        painter.drawText(QRectF(0, 24, kWritingBox.left(), 64), Qt::AlignCenter,
                         QString::number(character->strokeCount()));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.drawText(QRectF(0, 86, kWritingBox.left(), 30), Qt::AlignCenter, QStringLiteral("かく"));
    }

private:
    const IdlePanel& m_idle;
};

} // namespace

IdlePanel::IdlePanel(QWidget& panel)
    : QObject(&panel), m_panel(panel), m_card(new CharacterCard(&panel, *this)),
      m_column(new QWidget(&panel)) {
    m_card->setObjectName(QStringLiteral("idleCard"));
    m_column->setObjectName(QStringLiteral("idleTargets"));
    m_card->hide();
    m_column->hide();
    panel.installEventFilter(this);
    relayout();
}

void IdlePanel::setCharacter(char16_t character) {
    auto* card = static_cast<CharacterCard*>(m_card);
    if (card->character == character)
        return;
    card->character = character;
    m_card->update();
}

const strokes::Character* IdlePanel::character() const {
    return static_cast<const CharacterCard*>(m_card)->strokes();
}

double IdlePanel::scale() const {
    return m_panel.width() / kDesignWidth;
}

void IdlePanel::showCard(bool shown) {
    m_card->setVisible(shown);
    if (shown) {
        // The card covers the whole panel, so the column is raised after it; in the other order
        // the card would cover the targets.
        raiseOverVisibleSiblings(*m_card);
        raiseOverVisibleSiblings(*m_column);
    }
}

void IdlePanel::showTargets(bool shown) {
    m_column->setVisible(shown);
    if (shown) {
        raiseOverVisibleSiblings(*m_column);
        refresh();
    }
}

bool IdlePanel::cardShown() const {
    return m_card->isVisible();
}

bool IdlePanel::targetsShown() const {
    return m_column->isVisible();
}

PanelTarget* IdlePanel::addTarget(const QString& objectName, const QString& caption, QColor colour,
                                  PanelTarget::Picture picture, std::function<void()> act,
                                  std::function<bool()> canAct) {
    if (m_targets.size() >= kMaxTargets)
        throw std::logic_error("the idle panel has room for three targets");
    auto* target = new PanelTarget(caption, colour, std::move(picture), m_column);
    target->setObjectName(objectName);
    // canAct is copied because m_targets needs it too. It is asked again on the click, since the
    // enabled state is only as fresh as the last refresh().
    connect(target, &QAbstractButton::clicked, this, [this, act = std::move(act), canAct] {
        if (canAct())
            app::runHandler(act);
        refresh();
    });
    m_targets.emplace_back(target, std::move(canAct));
    relayout();
    refresh();
    return target;
}

void IdlePanel::refresh() {
    for (const auto& [target, canAct] : m_targets)
        target->setEnabled(canAct());
}

void IdlePanel::relayout() {
    const double s = scale();
    m_card->setGeometry(m_panel.rect());
    m_column->setGeometry(QRectF(kColumn.topLeft() * s, kColumn.size() * s).toRect());
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        // Positions are relative to the column, not the panel. The second target starts at 96 + 10
        // = 106, which at scale 1.5 is 159 pixels down.
        const QRectF design(0, double(i) * (kTargetHeight + kTargetGap), kColumn.width(), kTargetHeight);
        m_targets[i].first->setGeometry(QRectF(design.topLeft() * s, design.size() * s).toRect());
    }
}

bool IdlePanel::eventFilter(QObject* watched, QEvent* event) {
    // The panel already has its new size when Qt delivers this event.
    if (watched == &m_panel && event->type() == QEvent::Resize)
        relayout();
    return QObject::eventFilter(watched, event);
}
