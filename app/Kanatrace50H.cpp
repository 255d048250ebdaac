// Kanatrace50H: shows children how each hiragana is written.

#include <QApplication>

#include "app/Application.h"
#include "app/Fmain.h"
#include "playback/Preload.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    app::setUpApplication(application);

    TForm1 Form1;
    // The video libraries load once the window is on screen, so neither the start nor the first play waits.
    app::afterFirstPaint(Form1, [] { playback::preloadFFmpeg(); });
    Form1.show();
    return QApplication::exec();
}
