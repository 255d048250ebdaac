#pragma once
// The main window: its controls come from the Designer form Fmain.ui, which also binds their events
// to the handlers below. Handlers keep their historical names (FormCreate, Button2Click, ...).
//
// Lifecycle: the constructor builds the form, fills the list from the catalogue, then raises created(),
// which runs FormCreate. Any close (quit button, close box, window manager) raises closing() once,
// which runs FormClose. Handlers run on the UI thread, one at a time; whatever they throw is shown in
// the error box and the event loop goes on.

#include <memory>

#include <QWidget>

#include "catalogue/StartEntry.h"
#include "clips/ClipTable.h"
#include "clips/ResourceDirectory.h"
#include "playback/Notification.h"

class LearnerControls;
class PanelFace;
class WindowScale;
class PanelMenu;
class Practice;
class Progress;
class Writing;
namespace app {
class SheetSaveNotice;
}

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // clipResources: where FormCreate finds the clips; the program's own unless a test says otherwise.
    explicit TForm1(const clips::ResourceDirectory& clipResources = clips::embeddedClips(),
                    QWidget* parent = nullptr);
    ~TForm1() override;

    // The clip table: open from FormCreate to FormClose.
    const clips::ClipTable& clipTable() const { return RSHira; }
    // The temporary file the next play writes: 1 for "temp1.wmv", 2 for "temp2.wmv".
    int fileCheck() const { return FileCheck; }
    // 1 once the play button has been pressed.
    int mpStChk() const { return MPStChk; }
    // The practice mode in the panel.
    Practice& practice() { return *m_practice; }
    // The learner's record, its marks in the list and its menu entries.
    Progress& progress() { return *m_progress; }
    Writing& writing() { return *m_writing; }
    // What the panel shows when no clip plays: the character card, the touch targets, the signs.
    PanelFace& panelFace() { return *m_panelFace; }
    // "おおきく": the window drawn bigger, by F11 and the panel menu.
    WindowScale& windowScale() { return *m_windowScale; }

signals:
    void created(); // the window has been built from its form
    void closing(); // the window is closing; raised once per window
    // A press has written its clip to fileName and is about to play that file; for watchers such as tests.
    void clipWritten(const QString& fileName);

public slots:
    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void MediaPlayer1Notify(playback::Notification notification);
    // The learner's additions beside the handlers above (they call them, never change them): a click on
    // the picture, and the panel's context menu.
    void Panel1Click();
    void Panel1ContextPopup(const QPoint& globalPos);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void centreOnScreen();
    void addIdleTargets();
    void playSelectedClip();

    std::unique_ptr<Ui::TForm1> m_ui;
    const clips::ResourceDirectory& m_clipResources;
    clips::ClipTable RSHira;
    PanelMenu* m_panelMenu = nullptr;             // owned by the window
    LearnerControls* m_learnerControls = nullptr; // owned by the panel menu
    Practice* m_practice = nullptr;               // owned by the panel menu
    Progress* m_progress = nullptr;               // owned by the window
    Writing* m_writing = nullptr;                 // owned by the panel menu
    PanelFace* m_panelFace = nullptr;             // owned by the panel
    WindowScale* m_windowScale = nullptr;         // owned by the window
    app::SheetSaveNotice* m_saveNotice = nullptr; // owned by the panel
    int FileCheck = 2;
    int MPStChk = 0;
    catalogue::StartEntryPicker m_startEntry;
    bool m_closeRaised = false;
};
