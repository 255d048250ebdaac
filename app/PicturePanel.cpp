/*
 * Tells a click from a press-and-hold. A left press records its place and starts a timer;
 * whichever comes first, the release, the timeout or a context menu event, settles what the press
 * meant, and m_pressed carries that to the release. An accessibility factory, installed by the
 * first panel, supplies the panel's spoken name.
 */
#include "app/PicturePanel.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace {

class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(PicturePanel* panel) : QAccessibleWidget(panel, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const PicturePanel*>(widget())->description();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* accessibleForPanel(const QString&, QObject* object) {
    if (auto* panel = qobject_cast<PicturePanel*>(object))
        return new PanelAccessible(panel);
    // Null lets Qt go on to its other factories for objects of other classes.
    return nullptr;
}

} // namespace

PicturePanel::PicturePanel(QWidget* parent) : QFrame(parent) {
    // Factories belong to the application, not to a panel, so the static initialiser installs this
    // one once, however many panels are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleForPanel);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        m_pressed = false; // the release that follows is not a click
        emit menuRequested(mapToGlobal(m_pressPos));
    });
}

void PicturePanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    m_holdTimer.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    event->accept();
}

void PicturePanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    m_holdTimer.stop();
    // m_pressed is already false after a hold; a release outside the panel is no click either.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void PicturePanel::contextMenuEvent(QContextMenuEvent* event) {
    // Without this, a button still held down could ask for the menu a second time.
    m_holdTimer.stop();
    m_pressed = false;
    event->accept();
    emit menuRequested(event->globalPos());
}
