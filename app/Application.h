#pragma once
// Application-wide set-up done once before the main window is created.

#include <functional>
#include <thread>

#include <QString>

class QApplication;
class QWidget;

namespace app {

// The title shown in captions: the executable's file name without folder and extension, its first
// character unchanged and the rest lower-cased ("Kanatrace50H" gives "Kanatrace50h").
QString applicationTitle(const QString& executablePath);

// Name, version, icon, desktop entry name, and font fallbacks for the families the form asks for.
void setUpApplication(QApplication& application);

// Fills the toolkit's font database (fontconfig's configuration and the list of installed fonts) on a thread
// of its own from construction, so that it is ready when the window's first paint asks for its fonts instead
// of being filled inside that paint: building the window and filling the database overlap when a second core
// is free. The toolkit guards the database for use from any thread. Joins the thread on destruction. Create
// it after the QApplication, before the window.
class FontDatabaseFiller {
public:
    FontDatabaseFiller();
    FontDatabaseFiller(const FontDatabaseFiller&) = delete;
    FontDatabaseFiller& operator=(const FontDatabaseFiller&) = delete;
    ~FontDatabaseFiller();

private:
    std::thread m_thread;
};

// Runs `work` once from the event loop, after `window` has been painted for the first time: for work
// that the program will need soon but that must not delay its window.
void afterFirstPaint(QWidget& window, std::function<void()> work);

} // namespace app
