// Getting playback ready when the video libraries cannot be loaded: the background warm-up's thread finds no
// descriptor free to open them with. It must end quietly, and the first press must then say which library is
// missing, in the error box, as it would without the thread; the window goes on. A process of its
// own: a failed load is never retried, so it would spoil every other test in the process.

#include <sys/resource.h>

#include <cerrno>

#include <fcntl.h>

#include <QApplication>
#include <QFile>
#include <QTest>

#include "app/Warmup.h"
#include "support/ErrorBoxWatcher.h"
#include "support/PlayWindow.h"

namespace {

bool videoLibraryMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavutil.so");
}

// The lowest descriptor number not in use: with the limit of open files at it, no new one can be had.
rlim_t lowestFreeDescriptor() {
    int fd = 0;
    while (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        ++fd;
    return static_cast<rlim_t>(fd);
}

// No new descriptor while it lives.
class NoDescriptorsLeft {
public:
    NoDescriptorsLeft() {
        ::getrlimit(RLIMIT_NOFILE, &m_before);
        const rlimit none{lowestFreeDescriptor(), m_before.rlim_max};
        m_lowered = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    ~NoDescriptorsLeft() { ::setrlimit(RLIMIT_NOFILE, &m_before); }
    bool lowered() const { return m_lowered; }

private:
    rlimit m_before{};
    bool m_lowered = false;
};

} // namespace

class TestWarmupNoLibraries : public QObject {
    Q_OBJECT

private slots:
    void backgroundWarmupWithoutLibraries_firstPressNamesTheLibrary();
};

void TestWarmupNoLibraries::backgroundWarmupWithoutLibraries_firstPressNamesTheLibrary() {
    // The sanitizers' builds keep FFmpeg linked into every executable that names it, so there it cannot go
    // missing.
    if (videoLibraryMapped())
        QSKIP("FFmpeg is linked into this executable");
    const testsupport::TemporaryWorkingFolder folder;
    {
        const NoDescriptorsLeft limit;
        QVERIFY(limit.lowered());
        app::BackgroundWarmup(*clips::embeddedClips().find(catalogue::clipKey(catalogue::clipIndexOf(0))))
            .wait();
    }
    QVERIFY(!videoLibraryMapped());
    testsupport::WatchedPlayWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.form));

    window.press(0);

    QTRY_COMPARE_WITH_TIMEOUT(window.errors.shown().size(), 1, 5000);
    const QString text = window.errors.shown().front().text;
    QVERIFY2(text.contains(QStringLiteral("ライブラリ")) && text.contains(QStringLiteral("libavutil.so")),
             qPrintable(text));
    QVERIFY(window.play->isEnabled()); // the window goes on
    QCOMPARE(window.notified.size(), 0);
}

QTEST_MAIN(TestWarmupNoLibraries)
#include "tst_warmup_nolibs.moc"
