#pragma once
// The one place where exceptions that escape an event handler end up.
//
// Handlers never catch errors themselves; the code that invokes them (runHandler) catches everything,
// so that no exception unwinds through Qt's frames, and hands it to reportException, which shows it
// in a modal error box and lets the event loop go on.

#include <exception>
#include <stdexcept>
#include <utility>

#include <QString>

namespace app {

// An exception that ends a handler quietly: reported by nobody.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "abort"; }
};

// The text the error box shows for an exception: its message, or the innermost nested exception's
// message unless that is empty; a "." is appended when the text's last character lies above U+002E.
QString errorText(const std::exception& error);

// Appends the closing "." where the rule above asks for one.
QString withClosingPeriod(QString text);

// Shows the error box for the exception (caption: the application's name; owner: the active window;
// application-modal, critical icon, one OK button) and returns when it is closed. Abort is dropped.
void reportException(std::exception_ptr error) noexcept;

// Runs one event handler; whatever it throws goes to reportException. Returns whether the handler ran
// to its end, once any error box has been closed.
template <class Handler> bool runHandler(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

} // namespace app
