#pragma once
// What the picture panel shows while no clip plays and no practice runs: the selected character waiting
// pale in its writing box with its stroke count (the card), and a column of large touch targets down the
// right margin, where the clips leave the paper empty: みる, なぞる, and whatever practice levels are added
// later, each with one addTarget() call:
//
//   idle.addTarget("writeTarget", QStringLiteral("かいてみる"), QColor(...), PanelTarget::pencilPicture,
//                  [this] { write(); }, [this] { return canWrite(); });
//
// The column holds kMaxTargets. The card and the column are children of the panel, laid out in the
// panel's 512 x 360 design pixels times scale() (the panel's width / 512), so they grow with the window.
// The lower part of the panel below the column is left free for messages laid over the panel.
// UI thread only; the widgets belong to the panel.

#include <functional>
#include <vector>

#include <QColor>
#include <QObject>
#include <QString>

#include "app/PanelTarget.h"

class QWidget;

namespace strokes {
class Character;
}

class IdlePanel : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxTargets = 3;
    static constexpr double kDesignWidth = 512;

    explicit IdlePanel(QWidget& panel);

    // The character the card shows: one of the built-in stroke library's, looked up when first drawn.
    void setCharacter(char16_t character);
    // It, or nullptr before the first setCharacter().
    const strokes::Character* character() const;

    void showCard(bool shown);
    void showTargets(bool shown);
    bool cardShown() const;
    bool targetsShown() const;
    QWidget& card() { return *m_card; }
    QWidget& targetColumn() { return *m_column; }

    // Adds a target at the bottom of the column (objectName for tests and tools); `act` runs on a click,
    // only when `canAct` says it can. Throws std::logic_error past kMaxTargets.
    PanelTarget* addTarget(const QString& objectName, const QString& caption, QColor colour,
                           PanelTarget::Picture picture, std::function<void()> act,
                           std::function<bool()> canAct);
    // Enables exactly the targets that can act now.
    void refresh();
    // Places the card and the column again for the panel's size.
    void relayout();
    double scale() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_panel;
    QWidget* m_card;   // owned by the panel
    QWidget* m_column; // owned by the panel
    std::vector<std::pair<PanelTarget*, std::function<bool()>>> m_targets;
};
