#pragma once
// Signs laid over the picture panel, pictures first and a word beside them: while a clip is paused, a
// pause sign in the picture's left margin and a play target to touch (つづける) at the top of the
// right margin; while the speed is slower than normal, a tortoise with "ゆっくり" in the bottom-left
// corner. Both corners are the clips' empty margins, so no sign hides the character.
//
// The signs are children of the panel, laid out in its 512 x 360 design pixels times the panel's width /
// 512; show() places them above whatever the panel holds (a new clip's video is made on top). UI thread.

#include <functional>

#include <QObject>

class PanelTarget;
class QWidget;

class PanelSigns : public QObject {
    Q_OBJECT

public:
    // resume: what touching the play sign does.
    PanelSigns(QWidget& panel, std::function<void()> resume);

    // Shows exactly the signs that apply and raises them.
    void show(bool paused, bool slow);

    QWidget& pauseSign() { return *m_pause; }
    PanelTarget& resumeTarget() { return *m_resume; }
    QWidget& slowSign() { return *m_slow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    QWidget& m_panel;
    QWidget* m_pause;      // owned by the panel
    PanelTarget* m_resume; // owned by the panel
    QWidget* m_slow;       // owned by the panel
};
