#pragma once
// Application-wide set-up done once before the main window is created.

#include <functional>
#include <string>

#include <QString>

class QWidget;

namespace app {

// The title shown in captions: the executable's file name without folder and extension, its first
// character unchanged and the rest lower-cased ("Kanatrace50H" gives "Kanatrace50h").
QString applicationTitle(const QString& executablePath);

// Set-up that must come before the QApplication is made (main calls it first). Where the limit on open files
// is low, Qt is told not to take shared memory from the X server for its windows: each new window would need
// a descriptor for it, and without one the X connection breaks, so an error box that says the program ran
// out of descriptors would stay blank and dead. Painting through the X connection needs none.
void setUpBeforeQt();

// Name, version, desktop entry name, and font fallbacks for the families the form asks for, on the running
// application (call it once the QApplication exists).
void setUpApplication();

// Where a play writes its clip when the working folder will not take it: the user's own cache folder for
// the program ($XDG_CACHE_HOME/<app id>), or empty when there is none. Not made until a play needs it.
std::string clipCacheFolder();

// The program's icon, for its windows and dialogs. Not part of the set-up above: loading it and handing it to
// the window manager took a tenth of the time to the window's first picture, so main sets it right after
// that picture, and whatever may be shown before then (the error box) sets it first. Does nothing once set.
void setApplicationIcon();

// Runs `work` once from the event loop, after `window` has been painted for the first time: for work
// that the program will need soon but that must not delay its window.
void afterFirstPaint(QWidget& window, std::function<void()> work);

} // namespace app
