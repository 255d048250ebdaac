#include "app/Fmain.h"

#include <utility>

#include <QCloseEvent>
#include <QScreen>

#include "app/Application.h"
#include "app/ErrorDialog.h"
#include "app/IdlePanel.h"
#include "app/LearnerControls.h"
#include "app/PanelFace.h"
#include "app/PanelMenu.h"
#include "app/PanelTarget.h"
#include "app/Practice.h"
#include "app/Progress.h"
#include "app/Writing.h"
#include "app/WritingPictures.h"
#include "app/WritingView.h"
#include "app/Readings.h"
#include "app/SheetCommands.h"
#include "app/SheetPrinting.h"
#include "app/SheetSaveNotice.h"
#include "app/WindowScale.h"
#include "catalogue/Catalogue.h"
#include "progress/RecordFile.h"
#include "ui_Fmain.h"

TForm1::TForm1(const clips::ResourceDirectory& clipResources, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TForm1>()), m_clipResources(clipResources) {
    // A fixed dialog frame with a close box only; it keeps its own taskbar button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    m_ui->setupUi(this);
    for (int position = 0; position < catalogue::RSMaxNum; ++position) {
        auto* item = new QListWidgetItem(QString::fromStdU16String(catalogue::listLabel(position)));
        item->setData(Qt::AccessibleTextRole, app::accessibleName(catalogue::entryAt(position)));
        m_ui->lbHira->addItem(item);
    }
    m_ui->lbHira->setAccessibleName(QStringLiteral("もじを えらぶ"));
    // A child tabbing once from the list reaches the play button, not the quit button.
    setTabOrder(m_ui->lbHira, m_ui->Button1);
    setTabOrder(m_ui->Button1, m_ui->Button2);
    m_panelMenu = new PanelMenu(*this, *m_ui->Panel1);
    m_saveNotice = new app::SheetSaveNotice(*m_ui->Panel1);
    m_saveNotice->setProperty(kKeepOnTop, true); // over the idle panel and the signs
    m_learnerControls = new LearnerControls(
        *m_panelMenu, *m_ui->MediaPlayer1, [this] { Button1Click(); },
        [this] { return m_ui->Button1->isEnabled(); }, [this] { return MPStChk == 1; });
    m_practice =
        new Practice(*m_panelMenu, *m_ui->Panel1, *m_ui->lbHira, *m_ui->MediaPlayer1, *m_ui->Button1);
    m_writing = new Writing(*m_panelMenu, *m_ui->Panel1, *m_ui->lbHira, *m_ui->MediaPlayer1, *m_ui->Button1,
                            *m_practice);
    connect(m_ui->Button1, &QPushButton::clicked, m_panelMenu, &PanelMenu::refresh);
    m_panelFace = new PanelFace(*m_ui->Panel1, *m_ui->lbHira, *m_ui->MediaPlayer1, *m_practice);
    m_panelFace->addBoard(m_writing->view(), [this] {
        const WritingView& view = m_writing->view();
        const int count = view.character() ? view.character()->strokeCount() : 1;
        const int at = view.session() ? view.session()->currentStroke() + 1 : 1;
        return QStringLiteral("かく: %1 かくめ").arg(std::min(at, count));
    });
    addIdleTargets();
    app::addSheetEntries(
        *m_panelMenu, [this] { return m_ui->lbHira->currentRow(); },
        [this](const std::vector<int>& positions) {
            if (const std::optional<QString> saved = app::printSheets(this, positions))
                m_saveNotice->showSaved(*saved);
            m_panelFace->update(); // the selected character, whatever the panel showed before
        });
    // The sheet entries, and Ctrl+P, follow the selection.
    connect(m_ui->lbHira, &QListWidget::currentRowChanged, m_panelMenu, &PanelMenu::refresh);
    m_windowScale =
        new WindowScale(*this, *m_ui->lbHira, m_practice->view(), *m_ui->MediaPlayer1, *m_panelMenu);
    m_windowScale->addBoard([this](double factor) { m_writing->view().setScale(factor); });
    // The record listens beside the handlers: the press that wrote a clip, and the play's notification.
    m_progress = new Progress(*this, *m_panelMenu, *m_ui->lbHira, *m_ui->Panel1, m_practice->view(),
                              progress::RecordFile::defaultFolder(),
                              [this](const QString& file) { m_saveNotice->showSaved(file); });
    connect(this, &TForm1::clipWritten, m_progress,
            [this] { m_progress->playStarting(m_ui->lbHira->currentRow()); });
    connect(m_ui->MediaPlayer1, &playback::MediaPlayer::notify, m_progress, &Progress::playEnded);
    m_progress->recordWritingOf(m_writing->view());
    centreOnScreen();
    emit created();
}

TForm1::~TForm1() {
    // The face follows the controls' events; the controls go before it would otherwise.
    delete m_panelFace;
}

void TForm1::addIdleTargets() {
    IdlePanel& idle = m_panelFace->idle();
    // The play button's own handler, so a touch here is a press of the button in every way.
    idle.addTarget(
        QStringLiteral("watchTarget"), QStringLiteral("みる"), QColor(0xE8, 0x55, 0x2F),
        PanelTarget::playPicture, [this] { Button1Click(); }, [this] { return m_ui->Button1->isEnabled(); });
    idle.addTarget(
        QStringLiteral("traceTarget"), QStringLiteral("なぞる"), QColor(0x3E, 0x78, 0xC2),
        PanelTarget::pencilPicture, [this] { m_practice->enter(); },
        [this] { return !m_ui->MediaPlayer1->isPlaying() && m_ui->lbHira->currentRow() >= 0; });
    idle.addTarget(
        QStringLiteral("writeTarget"), QStringLiteral("かく"), QColor(0x4F, 0x9A, 0x5A),
        writing::writePicture, [this] { m_writing->enter(); }, [this] { return m_writing->canEnter(); });
    // The targets' states follow the button's.
    connect(m_ui->MediaPlayer1, &playback::MediaPlayer::notify, &idle, &IdlePanel::refresh);
    connect(m_ui->lbHira, &QListWidget::currentRowChanged, &idle, &IdlePanel::refresh);
}

void TForm1::centreOnScreen() {
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Nothing ever refuses to close; the close handler runs once whichever way the window is closed.
    event->accept();
    if (!m_closeRaised) {
        m_closeRaised = true;
        emit closing();
    }
}

void TForm1::FormCreate() {
    app::runHandler([this] {
        m_startEntry.seedFromClock();
        RSHira.openAll(m_clipResources);
        FileCheck = 2;
        MPStChk = 0;
        m_ui->lbHira->setCurrentRow(m_startEntry.draw());
    });
}

void TForm1::FormClose() {
    app::runHandler([this] {
        // The player lets go of its temporary file before the clips go.
        if (MPStChk == 1 && m_ui->MediaPlayer1->isOpen()) {
            m_ui->MediaPlayer1->stop();
            m_ui->MediaPlayer1->close();
        }
        RSHira.releaseAll();
    });
}

void TForm1::Button1Click() {
    // A press that fails before the clip plays brings no notification; without this the button would
    // stay disabled for the rest of the run.
    if (!app::runHandler([this] { playSelectedClip(); }))
        m_ui->Button1->setEnabled(true);
}

void TForm1::playSelectedClip() {
    const int position = m_ui->lbHira->currentRow();
    if (position < 0)
        return; // only when start-up failed before choosing an entry: there is nothing to play
    MPStChk = 1;
    m_ui->Button1->setEnabled(false);
    playback::MediaPlayer& player = *m_ui->MediaPlayer1;
    clips::ExportedFile written;
    if (FileCheck == 1 || FileCheck == 2) {
        const std::string fileName = FileCheck == 1 ? "temp1.wmv" : "temp2.wmv";
        // One bad place (a folder at the name, a read-only or full folder) must not stop every play: the
        // export goes on to the other slot's name and to the user's cache folder before it gives up.
        const std::string otherName = FileCheck == 1 ? "temp2.wmv" : "temp1.wmv";
        clips::Export exported = RSHira.exportClip(
            catalogue::clipIndexOf(position), clips::playPlaces(fileName, otherName, app::clipCacheFolder()));
        written = std::move(exported.file);
        player.setFileName(QString::fromStdString(exported.fileName));
        emit clipWritten(player.fileName());
    }
    // The player gets the file just written, not its name: in a shared folder the name may already
    // stand for something else.
    player.open(std::move(written));
    const QRect LRect = player.displayRect();
    const int LWidth = LRect.width();
    const int LHeight = LRect.height();
    player.setDisplay(m_ui->Panel1);
    player.setDisplayRect(QRect(0, 0, LWidth / 2, LHeight / 2));
    player.play();
}

void TForm1::MediaPlayer1Notify(playback::Notification) {
    app::runHandler([this] {
        m_ui->Button1->setEnabled(true);
        if (FileCheck == 1)
            FileCheck = 2;
        else if (FileCheck == 2)
            FileCheck = 1;
    });
}

void TForm1::Button2Click() {
    app::runHandler([this] { close(); });
}

void TForm1::Panel1Click() {
    app::runHandler([this] { m_learnerControls->panelClicked(); });
}

void TForm1::Panel1ContextPopup(const QPoint& globalPos) {
    app::runHandler([this, &globalPos] { m_panelMenu->popup(globalPos); });
}
