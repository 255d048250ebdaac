#pragma once
// A large touch target drawn over the picture panel: a rounded card with a picture above its caption,
// big enough for a six-year-old's finger (at least 15 mm both ways at the screen's resolution).
//
// It takes no keyboard focus (the window's buttons and shortcuts serve the keyboard) but is a button to
// screen readers, named by its caption. Clicks and taps raise clicked(), as any QAbstractButton's do.

#include <functional>

#include <QAbstractButton>
#include <QColor>

class PanelTarget : public QAbstractButton {
    Q_OBJECT

public:
    // Draws the target's picture into the given square.
    using Picture = std::function<void(QPainter& painter, const QRectF& square, const QColor& colour)>;

    // The smallest side a target may have, in millimetres.
    static constexpr double kMinimumMm = 15;

    PanelTarget(const QString& caption, QColor colour, Picture picture, QWidget* parent = nullptr);

    // The pictures the window's targets use: a play triangle, a pencil.
    static void playPicture(QPainter& painter, const QRectF& square, const QColor& colour);
    static void pencilPicture(QPainter& painter, const QRectF& square, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    Picture m_picture;
};

// Raises `widget` above its siblings when a visible one lies over it, and otherwise leaves the stacking as
// it is (the window's children keep their order unless something has to move). Siblings whose property
// kKeepOnTop is true (a message laid over the panel) stay above it.
inline constexpr char kKeepOnTop[] = "keepOnTop";
void raiseOverVisibleSiblings(QWidget& widget);
