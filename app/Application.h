#pragma once
// Application-wide set-up done once before the main window is created.

#include <functional>

#include <QString>

class QApplication;
class QWidget;

namespace app {

// The title shown in captions: the executable's file name without folder and extension, its first
// character unchanged and the rest lower-cased ("Kanatrace50H" gives "Kanatrace50h").
QString applicationTitle(const QString& executablePath);

// Name, version, icon, desktop entry name, and font fallbacks for the families the form asks for.
void setUpApplication(QApplication& application);

// Runs `work` once from the event loop, after `window` has been painted for the first time: for work
// that the program will need soon but that must not delay its window.
void afterFirstPaint(QWidget& window, std::function<void()> work);

} // namespace app
