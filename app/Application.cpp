#include "app/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QIcon>

namespace app {

QString applicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).completeBaseName();
    return name.left(1) + name.mid(1).toLower();
}

void setUpApplication(QApplication& application) {
    QCoreApplication::setApplicationName(applicationTitle(QCoreApplication::applicationFilePath()));
    QCoreApplication::setApplicationVersion(QStringLiteral(KT_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kanatrace50h"));
    application.setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));

    // The form names Tahoma and Klee One; where they are missing, a Japanese font with proportional
    // kana keeps the hiragana captions inside their buttons.
    const QStringList japanese{QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                               QStringLiteral("IPAGothic")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), japanese);
    QFont::insertSubstitutions(QStringLiteral("Klee One"), japanese);
}

} // namespace app
