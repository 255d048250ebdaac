/*
 * Tells the user where a PDF was saved and offers to open the folder. The constructor builds the
 * hidden notice once; each showSaved call refills it, places it on the panel as it is sized at
 * that moment, and starts the timer that hides it.
 */
#include "app/SheetSaveNotice.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace app {

namespace {

// Long enough for a parent to read the folder and reach for the button.
constexpr int kShownMs = 20000;

} // namespace

SheetSaveNotice::SheetSaveNotice(QWidget& panel, std::function<void(const QString&)> openFolder)
    : QFrame(&panel), m_openFolder(std::move(openFolder)), m_text(new QLabel(this)),
      m_open(new QPushButton(QStringLiteral("フォルダーを ひらく"), this)), m_hide(new QTimer(this)) {
    setObjectName(QStringLiteral("sheetSaveNotice"));
    m_open->setObjectName(QStringLiteral("openSheetFolder"));
    // An empty std::function would throw when the button is clicked, so the desktop's opener takes
    // its place.
    if (!m_openFolder)
        m_openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_text->setWordWrap(true);
    // Names are shown as they are: a file called "<b>a</b>" must not be read as markup.
    m_text->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_open);
    m_hide->setSingleShot(true);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
    connect(m_open, &QPushButton::clicked, this, [this] {
        m_openFolder(m_folder);
        hide();
    });
    // Hidden explicitly, or showing the panel would bring up the empty notice with it.
    hide();
}

void SheetSaveNotice::showSaved(const QString& savedFile) {
    const QFileInfo file(savedFile);
    m_folder = file.absolutePath();
    // One arg call fills both places, so a "%2" in the file name is not replaced in turn.
    m_text->setText(QStringLiteral("「%1」を ほぞんしました。\nばしょ: %2").arg(file.fileName(), m_folder));
    placeAtTheBottom();
    show();
    raise();
    // Starting a running timer begins its time anew, so a second save gets the full 20 seconds.
    m_hide->start(kShownMs);
}

void SheetSaveNotice::placeAtTheBottom() {
    const QWidget* panel = parentWidget();
    const int margin = 6;
    const int width = panel->width() - 2 * margin;
    // The text wraps, so its height depends on the width. In a panel of 300 by 200, a height of 50
    // puts the notice at (6, 144), 288 wide.
    const int height = std::max(sizeHint().height(), heightForWidth(width));
    setGeometry(margin, panel->height() - height - margin, width, height);
}

} // namespace app
