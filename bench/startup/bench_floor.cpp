// The toolkit's floor for start-up: the smallest Qt Widgets program that shows a window, one label.
// Built a second time with KT_FLOOR_WIDTH and KT_FLOOR_HEIGHT, its window has the main window's fixed size:
// how much of a start-up is only the size of the picture sent to the X server. Built a third time with
// KT_FLOOR_TEXT as well, the window also carries the main window's text (the 81 list labels in the list's
// font, the captions in the window's, through the same font substitutions): what drawing that text costs
// in a program that does nothing else.

#include <QApplication>
#include <QLabel>

#if defined(KT_FLOOR_TEXT)
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "app/Application.h"
#include "catalogue/Catalogue.h"
#endif

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
#if defined(KT_FLOOR_TEXT)
    app::setUpApplication();
    QWidget window;
    window.setFixedSize(KT_FLOOR_WIDTH, KT_FLOOR_HEIGHT);
    window.setStyleSheet(QStringLiteral("* { font: 11px \"Tahoma\"; }\n"
                                        "#labels { font: 600 16px \"Klee One\"; }"));
    // Seven rows of twelve columns, read down the columns as the list's are; every glyph in view.
    QString text;
    for (int row = 0; row < 7; ++row) {
        for (int position = row; position < catalogue::RSMaxNum; position += 7)
            text += QString::fromStdU16String(catalogue::listLabel(position)) + u' ';
        if (row < 6)
            text += u'\n';
    }
    QLabel labels(text, &window);
    labels.setObjectName(QStringLiteral("labels"));
    labels.setGeometry(0, 300, 643, 267); // taller than the list: a label's lines are further apart
    QLabel caption(QStringLiteral("Kanatrace50H - stroke order of the hiragana  Ver.0.01"), &window);
    caption.setGeometry(189, 8, 333, 13);
    QPushButton play(QStringLiteral("ひつじゅんをみる"), &window);
    play.setGeometry(6, 52, 87, 45);
    QPushButton quit(QStringLiteral("おわりにする"), &window);
    quit.setGeometry(553, 6, 75, 25);
    window.show();
#else
    QLabel label(QStringLiteral("Hello"));
#if defined(KT_FLOOR_WIDTH) && defined(KT_FLOOR_HEIGHT)
    label.setFixedSize(KT_FLOOR_WIDTH, KT_FLOOR_HEIGHT);
#endif
    label.show();
#endif
    return QApplication::exec();
}
