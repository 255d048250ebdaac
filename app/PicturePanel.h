#pragma once
// The panel the clip is drawn in (the window's Panel1): a plain raised frame that also reports a touch of
// the picture and asks for its context menu.
//
// A click (or a tap, which reaches us as a click) is a left-button press and release inside the panel;
// it raises clicked() on release. The context menu is asked for by a right click or by holding the left
// button (or a finger) down for the platform's press-and-hold time; a press that opened the menu raises
// no click. The video drawn inside lets mouse events through to the panel.
//
// Screen readers read the panel as a picture named by its description (setDescription), asked afresh each
// time they read it, so it follows a playing clip without notices of its own.

#include <functional>

#include <QFrame>
#include <QPoint>
#include <QTimer>

class PicturePanel : public QFrame {
    Q_OBJECT

public:
    explicit PicturePanel(QWidget* parent = nullptr);

    void setDescription(std::function<QString()> describe) { m_describe = std::move(describe); }
    QString description() const { return m_describe ? m_describe() : QString(); }

signals:
    void clicked();
    // globalPos: where the menu should open, in screen coordinates.
    void menuRequested(const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTimer m_holdTimer;
    QPoint m_pressPos;
    bool m_pressed = false;
    std::function<QString()> m_describe;
};
