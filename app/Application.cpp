#include "app/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QIcon>

// The icon's resources live in a static library: nothing would pull them into the program otherwise.
static void loadResources() { Q_INIT_RESOURCE(app); }

namespace app {

QString applicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).completeBaseName();
    return name.left(1) + name.mid(1).toLower();
}

void setUpApplication(QApplication& application) {
    QCoreApplication::setApplicationName(applicationTitle(QCoreApplication::applicationFilePath()));
    QCoreApplication::setApplicationVersion(QStringLiteral(KT_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kanatrace50h"));
    loadResources();
    application.setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));

    // The form names Tahoma and Klee One; where they are missing, a Japanese font with proportional
    // kana keeps the hiragana captions inside their buttons.
    const QStringList japanese{QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                               QStringLiteral("IPAGothic")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), japanese);
    QFont::insertSubstitutions(QStringLiteral("Klee One"), japanese);
}

} // namespace app
