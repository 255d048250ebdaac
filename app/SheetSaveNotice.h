#pragma once
// The short message over the picture's panel after practice sheets were saved as a PDF file: where the file
// went, and a button that opens its folder. It hides itself after a while or once the folder is opened.
//
// Made and shown by the window on the UI thread; a child of the panel, which owns it.

#include <functional>

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QTimer;

namespace app {

class SheetSaveNotice : public QFrame {
    Q_OBJECT

public:
    // `openFolder` opens a folder for the user; the desktop's file manager unless a test says otherwise.
    explicit SheetSaveNotice(QWidget& panel, std::function<void(const QString& folder)> openFolder = {});

    // Shows the message for `savedFile` along the bottom of the panel.
    void showSaved(const QString& savedFile);

    QString folder() const { return m_folder; }

private:
    void placeAtTheBottom();

    std::function<void(const QString&)> m_openFolder;
    QLabel* m_text;
    QPushButton* m_open;
    QTimer* m_hide;
    QString m_folder;
};

} // namespace app
