// The toolkit's floor for start-up: the smallest Qt Widgets program that shows a window, one label.
// Built a second time with KT_FLOOR_WIDTH and KT_FLOOR_HEIGHT, its window has the main window's fixed size:
// how much of a start-up is only the size of the picture sent to the X server.

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Hello"));
#if defined(KT_FLOOR_WIDTH) && defined(KT_FLOOR_HEIGHT)
    label.setFixedSize(KT_FLOOR_WIDTH, KT_FLOOR_HEIGHT);
#endif
    label.show();
    return QApplication::exec();
}
