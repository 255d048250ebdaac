#include "app/Fmain.h"

#include <QCloseEvent>
#include <QScreen>

#include "app/ErrorDialog.h"
#include "catalogue/Catalogue.h"
#include "ui_Fmain.h"

TForm1::TForm1(const clips::ResourceDirectory& clipResources, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TForm1>()), m_clipResources(clipResources) {
    // A fixed dialog frame with a close box only; it keeps its own taskbar button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    m_ui->setupUi(this);
    for (int position = 0; position < catalogue::RSMaxNum; ++position)
        m_ui->lbHira->addItem(QString::fromStdU16String(catalogue::listLabel(position)));
    centreOnScreen();
    emit created();
}

TForm1::~TForm1() = default;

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
        m_ui->lbHira->setCurrentRow(m_startEntry.draw());
    });
}

void TForm1::FormClose() {
    app::runHandler([this] { RSHira.releaseAll(); });
}

void TForm1::Button2Click() {
    app::runHandler([this] { close(); });
}
