#pragma once
// Application-wide set-up done once before the main window is created.

#include <QString>

class QApplication;

namespace app {

// The title shown in captions: the executable's file name without folder and extension, its first
// character unchanged and the rest lower-cased ("Kanatrace50H" gives "Kanatrace50h").
QString applicationTitle(const QString& executablePath);

// Name, version, icon, desktop entry name, and font fallbacks for the families the form asks for.
void setUpApplication(QApplication& application);

} // namespace app
