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

namespace {

// Whether a line ends in a character of Japanese text (kana, kanji, full-width forms and punctuation).
bool endsInJapanese(QStringView line) {
    return line.back().unicode() >= 0x3000;
}

// Japanese sentences that already end as a sentence should.
bool endsAsJapaneseSentence(QStringView line) {
    const char16_t last = line.back().unicode();
    return last == u'。' || last == u'！' || last == u'？';
}

// The text with places to break a line where it has none: after each "/" and within long runs of letters
// (a path), marked by zero-width spaces, which show as nothing.
QString withLineBreakPlaces(const QString& text) {
    constexpr int kLongestRun = 24;
    QString broken;
    broken.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (const QChar c : text) {
        broken += c;
        const bool breaks = c.isSpace() || c.unicode() >= 0x3000;
        run = breaks ? 0 : run + 1;
        if (c == u'/' || run >= kLongestRun) {
            broken += QChar(0x200B);
            run = 0;
        }
    }
    return broken;
}

} // namespace

QString withClosingPeriod(QString text) {
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.isEmpty() || line.back().unicode() <= u'.' || endsAsJapaneseSentence(line))
            continue;
        // A Japanese sentence takes a Japanese full stop; "。." would read as a typing mistake.
        line += endsInJapanese(line) ? u'。' : u'.';
    }
    return lines.join(u'\n');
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
        // Selectable text can be copied; it also lets the box wrap a long path anywhere, so that the box
        // stays inside the screen instead of cutting the lines off.
        box.setTextFormat(Qt::PlainText);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A long path must wrap inside the screen rather than run off it.
        box.setText(withLineBreakPlaces(text));
        box.exec();
    } catch (...) {
        // Nothing sensible is left to do if even the error box fails; keep the event loop alive.
    }
}

} // namespace app
