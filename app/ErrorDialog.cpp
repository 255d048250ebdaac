#include "app/ErrorDialog.h"

#include "app/Application.h"

#include <QApplication>
#include <QMessageBox>

namespace app {

namespace {

// The message of the innermost nested exception that has one, else the outer message.
QString innermostMessage(const std::exception& error) {
    const QString own = QString::fromUtf8(error.what());
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        const QString innerText = innermostMessage(inner);
        return innerText.isEmpty() ? own : innerText;
    } catch (...) {
    }
    return own;
}

} // namespace

QString withClosingPeriod(QString text) {
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

QString errorText(const std::exception& error) {
    return withClosingPeriod(innermostMessage(error));
}

void reportException(std::exception_ptr error) noexcept {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const Abort&) {
        return;
    } catch (const std::exception& e) {
        text = errorText(e);
    } catch (...) {
        text = withClosingPeriod(QStringLiteral("原因不明のエラー"));
    }
    try {
        setApplicationIcon(); // an error at start-up comes before main sets it
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    } catch (...) {
        // Nothing sensible is left to do if even the error box fails; keep the event loop alive.
    }
}

} // namespace app
