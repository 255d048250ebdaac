// Kanatrace50H: shows children how each hiragana is written.

#include <QApplication>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/Warmup.h"

int main(int argc, char* argv[]) {
    app::setUpBeforeQt();
    // The video libraries load and the decoder warms up on a thread of their own from here on, beside Qt's
    // own start, so that a press made as soon as the window shows need not wait for them. Declared first so
    // that it is waited for last, after the window and the application are gone.
    app::EarlyPlaybackStart earlyPlayback;
    QApplication application(argc, argv);
    app::setUpApplication();

    TForm1 Form1;
    app::afterFirstPaint(Form1, [] { app::setApplicationIcon(); });
    // The rest of getting ready, which needs the window's own paths, once the window is on screen, so that
    // neither the start nor the first play waits.
    app::getReadyToPlay(Form1);
    Form1.show();
    return QApplication::exec();
}
