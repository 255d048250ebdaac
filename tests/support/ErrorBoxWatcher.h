#pragma once
// Watches for the program's modal error box while a test runs: records each box's caption, text, icon
// and buttons, and closes it with OK so that the code under test can go on.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

struct ShownErrorBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality;
};

class ErrorBoxWatcher : public QObject {
public:
    ErrorBoxWatcher() {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The box marks places to break long paths with zero-width spaces; they are not part of the text.
            m_shown.push_back({box->windowTitle(), box->text().remove(QChar(0x200B)), box->icon(),
                               box->standardButtons(), box->windowModality()});
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        });
        m_poll.start(5);
    }
    const QList<ShownErrorBox>& shown() const { return m_shown; }

private:
    QTimer m_poll;
    QList<ShownErrorBox> m_shown;
};
