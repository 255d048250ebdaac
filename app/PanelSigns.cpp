/*
 * Draws the pause and tortoise signs with QPainter and places them, with the play target, over the
 * panel. Positions and drawings share one set of design pixels: relayout() scales each sign's
 * rectangle by the panel's width, and Sign::paintEvent() scales the painter to match, so the
 * drawSign() bodies work in fixed numbers. The constructor makes all three hidden; show() sets
 * which are visible and raises those. The filter on the panel runs relayout() at each resize.
 */
#include "app/PanelSigns.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "app/ErrorDialog.h"
#include "app/PanelTarget.h"

namespace {

constexpr double kDesignWidth = 512;
constexpr QRectF kPauseSign{2, 150, 92, 96};
constexpr QRectF kResumeTarget{420, 20, 88, 96};
constexpr QRectF kSlowSign{4, 262, 90, 84};
const QColor kSignColour(0x3E, 0x78, 0xC2);
const QColor kTortoiseShell(0x5E, 0x9E, 0x4A);

// Position and size are scaled, then rounded to whole pixels: at 1.5 the pause sign's 2, 150, 92,
// 96 becomes 3, 225, 138, 144.
QRect scaled(const QRectF& design, double s) {
    return QRectF(design.topLeft() * s, design.size() * s).toRect();
}

// Draws in design pixels whatever the panel's scale.
class Sign : public QWidget {
public:
    // The word serves twice: as the name screen readers get and as the text drawWord() paints.
    Sign(QWidget* parent, QSizeF designSize, QString word) : QWidget(parent), m_design(designSize) {
        setAccessibleName(std::move(word));
        setAttribute(Qt::WA_TransparentForMouseEvents); // a touch on a sign is a touch on the picture
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pause sign 138 wide gives 138 / 92 = 1.5. Each axis has its own factor, so the design
        // still fills the widget exactly after scaled() has rounded it.
        painter.scale(width() / m_design.width(), height() / m_design.height());
        drawSign(painter, QRectF(QPointF(0, 0), m_design));
    }
    virtual void drawSign(QPainter& painter, const QRectF& area) = 0;

    void drawWord(QPainter& painter, const QRectF& area) {
        QFont font = this->font();
        font.setBold(true);
        // One character is taken as one em wide, with 17 as the limit: six characters across 92
        // give int(15.3) = 15, four across 90 give 22 and so 17. The max() keeps an empty name
        // from dividing by zero.
        font.setPixelSize(std::min(17, int(area.width() / std::max<qsizetype>(1, accessibleName().size()))));
        painter.setFont(font);
        painter.setPen(kSignColour.darker(130));
        painter.drawText(area, Qt::AlignCenter, accessibleName());
    }

private:
    QSizeF m_design;
};

class PauseSign : public Sign {
public:
    explicit PauseSign(QWidget* parent) : Sign(parent, kPauseSign.size(), QStringLiteral("とまってるよ")) {}

protected:
    void drawSign(QPainter& painter, const QRectF& area) override {
        const QRectF disc(area.center().x() - 30, 4, 60, 60);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(kSignColour);
        painter.drawEllipse(disc);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(disc.center().x() - 14, disc.top() + 16, 10, 28), 2, 2);
        painter.drawRoundedRect(QRectF(disc.center().x() + 4, disc.top() + 16, 10, 28), 2, 2);
        drawWord(painter,
                 QRectF(area.left(), disc.bottom() + 2, area.width(), area.bottom() - disc.bottom()));
    }
};

class SlowSign : public Sign {
public:
    explicit SlowSign(QWidget* parent) : Sign(parent, kSlowSign.size(), QStringLiteral("ゆっくり")) {}

protected:
    void drawSign(QPainter& painter, const QRectF& area) override {
        // A tortoise walking to the right: legs, head and tail under a domed shell.
        const QRectF shell(area.center().x() - 28, 8, 50, 36);
        const QColor skin(0xA8, 0xC8, 0x70);
        // The skin parts are painted first, so that the shell drawn later covers the places where
        // they join it.
        painter.setPen(QPen(skin.darker(150), 1.5));
        painter.setBrush(skin);
        for (const double x : {shell.left() + 8, shell.right() - 14})
            painter.drawRoundedRect(QRectF(x, shell.center().y() + 6, 9, 16), 4, 4);
        painter.drawEllipse(QRectF(shell.right() - 4, shell.center().y() - 4, 18, 14));
        painter.drawEllipse(QRectF(shell.right() + 6, shell.center().y() - 1, 3, 3)); // the eye
        QPainterPath tail;
        tail.moveTo(shell.left() + 3, shell.center().y() + 8);
        tail.lineTo(shell.left() - 7, shell.center().y() + 12);
        tail.lineTo(shell.left() + 5, shell.center().y() + 14);
        painter.drawPath(tail);
        QPainterPath dome;
        dome.moveTo(shell.left(), shell.center().y() + 10);
        // arcTo() first draws a line from (17, 36) up to the arc's left end at (17, 28); the -180
        // sweep then runs clockwise over the top to (67, 28).
        dome.arcTo(QRectF(shell.left(), shell.top(), shell.width(), shell.height() + 4), 180, -180);
        dome.closeSubpath();
        painter.setPen(QPen(kTortoiseShell.darker(160), 2));
        painter.setBrush(kTortoiseShell);
        painter.drawPath(dome);
        painter.setPen(QPen(kTortoiseShell.lighter(150), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(shell.center().x() - 9, shell.top() + 8, 18, 12));
        drawWord(painter,
                 QRectF(area.left(), shell.bottom() + 8, area.width(), area.bottom() - shell.bottom() - 8));
    }
};

} // namespace

PanelSigns::PanelSigns(QWidget& panel, std::function<void()> resume)
    : QObject(&panel), m_panel(panel), m_pause(new PauseSign(&panel)),
      m_resume(new PanelTarget(QStringLiteral("つづける"), kSignColour, PanelTarget::playPicture, &panel)),
      m_slow(new SlowSign(&panel)) {
    m_pause->setObjectName(QStringLiteral("pauseSign"));
    m_resume->setObjectName(QStringLiteral("resumeTarget"));
    m_slow->setObjectName(QStringLiteral("slowSign"));
    connect(m_resume, &QAbstractButton::clicked, this,
            [resume = std::move(resume)] { app::runHandler(resume); });
    // A child that is not hidden explicitly would appear together with the panel.
    m_pause->hide();
    m_resume->hide();
    m_slow->hide();
    panel.installEventFilter(this);
    // The panel may already have its size and send no resize before the first show().
    relayout();
}

void PanelSigns::show(bool paused, bool slow) {
    for (QWidget* sign : {static_cast<QWidget*>(m_pause), static_cast<QWidget*>(m_resume)}) {
        sign->setVisible(paused);
        if (paused)
            raiseOverVisibleSiblings(*sign);
    }
    m_slow->setVisible(slow);
    if (slow)
        raiseOverVisibleSiblings(*m_slow);
}

void PanelSigns::relayout() {
    const double s = m_panel.width() / kDesignWidth;
    m_pause->setGeometry(scaled(kPauseSign, s));
    m_resume->setGeometry(scaled(kResumeTarget, s));
    m_slow->setGeometry(scaled(kSlowSign, s));
}

bool PanelSigns::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_panel && event->type() == QEvent::Resize)
        relayout();
    return QObject::eventFilter(watched, event);
}
