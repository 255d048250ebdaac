// Kanatrace50H: shows children how each hiragana is written.

#include <QApplication>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/Warmup.h"

int main(int argc, char* argv[]) {
    app::setUpBeforeQt();
    QApplication application(argc, argv);
    app::setUpApplication();

    TForm1 Form1;
    app::afterFirstPaint(Form1, [] { app::setApplicationIcon(); });
    // Playback gets ready once the window is on screen, mostly on a thread of its own, so that neither the
    // start nor the first play waits.
    app::getReadyToPlay(Form1);
    Form1.show();
    return QApplication::exec();
}
