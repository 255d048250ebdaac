// Many plays through the real window leave nothing behind: one notification per press, no descriptor
// and no memory kept from one play to the next.
#include <fstream>
#include <string>

#include <QtTest>

#include "app/Application.h"
#include "app/Progress.h"
#include "support/OpenFiles.h"
#include "support/PlayWindow.h"

using testsupport::FixtureClips;
using testsupport::openDescriptorCount;
using testsupport::WatchedPlayWindow;

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { app::setUpApplication(); }
    void manyPlays_oneNotificationEachAndNothingLeaks();
};

void TestSoak::manyPlays_oneNotificationEachAndNothingLeaks() {
    testsupport::TemporaryWorkingFolder folder;
    testsupport::FixtureClip tiny;
    tiny.frameCount = 2;
    tiny.fps = 50;
    FixtureClips clips({}, tiny);
    WatchedPlayWindow w(clips.directory());
    const auto playOnce = [&](int press) {
        w.press(press % catalogue::RSMaxNum);
        return w.notified.wait(5000) && w.notified.count() == press + 1;
    };
    // Warm up: the first plays allocate what every later play reuses (scaler, picture, fonts).
    constexpr int warmUp = 10;
    for (int press = 0; press < warmUp; ++press)
        QVERIFY(playOnce(press));
    // Each play is recorded; a save under way holds files of its own for a moment.
    progress::Recorder& recorder = w.form.progress().recorder();
    QTRY_VERIFY(recorder.isSaved());
    const int descriptorsBefore = openDescriptorCount();
    const long residentBefore = residentKiB();

    constexpr int cycles = 200;
    for (int press = warmUp; press < warmUp + cycles; ++press)
        QVERIFY2(playOnce(press),
                 qPrintable(QString("press %1: %2 notifications").arg(press + 1).arg(w.notified.count())));

    QTest::qWait(50); // a stray extra notification would have arrived by now
    QCOMPARE(w.notified.count(), warmUp + cycles);
    for (const QList<QVariant>& n : w.notified)
        QCOMPARE(n.front().value<playback::Notification>(), playback::Notification::Successful);
    QVERIFY(w.errors.shown().isEmpty());
    QTRY_VERIFY(recorder.isSaved());
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
    const long growth = residentKiB() - residentBefore;
    qInfo("resident memory growth over %d plays: %ld KiB", cycles, growth);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine on purpose: resident size says nothing there.
#else
    QVERIFY2(growth < 2048, qPrintable(QString::number(growth) + " KiB"));
#endif
    w.form.close();
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
