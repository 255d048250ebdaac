#include "app/Application.h"

#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "clips/ClipExport.h"

// The icon's resources live in a static library: nothing would pull them into the program otherwise.
static void loadResources() {
    Q_INIT_RESOURCE(app);
}

namespace app {

namespace {

// The window speaks Japanese, so Qt's own dialogs (printing, files, their questions) do too, whatever the
// system's language. Missing translations leave them in English.
void loadQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qt"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void setUpBeforeQt() {
    // Below this many descriptors a run can meet the limit; above it only a leak would, and shared memory
    // paints large windows faster.
    constexpr rlim_t kFewDescriptors = 256;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kFewDescriptors &&
        !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

QString applicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).completeBaseName();
    return name.left(1) + name.mid(1).toLower();
}

void setUpApplication() {
    // Blocks of a quarter MiB and more (a picture is 750 KiB) get memory of their own, given back when they
    // are freed. By default glibc raises that limit to the size of the first such block freed, and from then
    // on keeps in its heap every big block freed since its highest point.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication::setApplicationName(applicationTitle(QCoreApplication::applicationFilePath()));
    QCoreApplication::setApplicationVersion(QStringLiteral(KT_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(KT_APP_ID));
    loadResources();
    loadQtTranslations();

    // The form names Tahoma and Klee One; where they are missing, a Japanese font with proportional
    // kana keeps the hiragana captions inside their buttons.
    const QStringList japanese{QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                               QStringLiteral("IPAGothic")};
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), japanese);
    QFont::insertSubstitutions(QStringLiteral("Klee One"), japanese);
}

std::string clipCacheFolder() {
    return clips::userCacheFolder(KT_APP_ID);
}

void setApplicationIcon() {
    if (!QApplication::windowIcon().isNull())
        return;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
}

namespace {

class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QWidget& window, std::function<void()> work)
        : QObject(&window), m_work(std::move(work)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: the paint itself finishes and reaches the screen first.
            QTimer::singleShot(0, watched, std::move(m_work));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void afterFirstPaint(QWidget& window, std::function<void()> work) {
    new FirstPaintWatcher(window, std::move(work));
}

} // namespace app
