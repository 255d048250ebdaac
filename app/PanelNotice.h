#pragma once
// A short message across the bottom of the picture's panel, such as the record's one-time notices. It stays
// until a clip plays or some seconds have passed, above whatever else the panel shows (the idle card and the
// signs raise themselves when they show again: the notice goes back over them) except the panel's other
// messages (kKeepOnTop), and lets clicks through to the panel. A second message while one is shown is added
// below it. UI thread only; owned by the panel.

#include <QLabel>
#include <QTimer>

class PanelNotice : public QLabel {
    Q_OBJECT

public:
    static constexpr int kShownMs = 12000;

    // Made hidden, as a child of `panel`.
    explicit PanelNotice(QWidget& panel);

    // Shows `text` (added to what is shown, if anything) and starts the timer again.
    void say(const QString& text);
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void watchSiblings();

    QTimer m_timer;
};
