// Getting playback ready after the window's first paint: the part on a thread of its own, and the warm-up of
// the window's own paths that follows it. Neither may leave a trace (no file, no widget, no open descriptor,
// no error box) whatever the clip, the thread may be stopped at once, and a press after or during either
// plays as before.

#include <span>

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "app/Warmup.h"
#include "playback/MediaPlayer.h"
#include "support/ErrorBoxWatcher.h"
#include "support/FixtureClip.h"
#include "support/OpenFiles.h"
#include "support/PlayWindow.h"

using testsupport::byteView;

namespace {

int openDescriptors() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

QStringList visibleWindows() {
    QStringList names;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            names << QString::fromLatin1(widget->metaObject()->className()) + "/" + widget->objectName();
    return names;
}

// Counts the windows shown while it lives, even one hidden again at once.
class WindowShowCounter : public QObject {
public:
    WindowShowCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowShowCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            ++m_shown;
        return false;
    }

private:
    int m_shown = 0;
};

QByteArray fixtureClipBytes(const testsupport::FixtureClip& clip) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.wmv"));
    testsupport::writeFixtureClip(path, clip);
    return testsupport::readWholeFile(path);
}

QByteArray embeddedClipBytes(int position) {
    const auto bytes = clips::embeddedClips().find(catalogue::clipKey(catalogue::clipIndexOf(position)));
    return bytes ? QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()))
                 : QByteArray();
}

} // namespace

class TestWarmup : public QObject {
    Q_OBJECT

private slots:
    void warmUp_leavesNoTrace_data();
    void warmUp_leavesNoTrace();
    void backgroundWarmup_endedAtOnce_leavesNoTrace();
    void pressAfterWarmUp_playsWithOneNotification();
    void pressWhileBackgroundWarmupRuns_playsWithOneNotification();
    void getReadyToPlay_afterTheFirstPaint_leavesTheWindowAsItWas();
};

void TestWarmup::warmUp_leavesNoTrace_data() {
    QTest::addColumn<QByteArray>("clip");
    // The part on a thread of its own, else the warm-up after the first paint.
    QTest::addColumn<bool>("background");
    const QByteArray embedded = embeddedClipBytes(0);
    QVERIFY(!embedded.isEmpty());
    const QList<std::pair<const char*, QByteArray>> clips{
        {"an embedded clip", embedded},
        {"a fixture clip", fixtureClipBytes(testsupport::FixtureClips::shortClip())},
        {"a clip cut short", embedded.left(embedded.size() / 3)},
        {"not a clip", QByteArray(4096, 'x')},
        {"no bytes", QByteArray()}};
    for (const auto& [name, bytes] : clips) {
        QTest::addRow("%s, after the first paint", name) << bytes << false;
        QTest::addRow("%s, on a thread of its own", name) << bytes << true;
    }
}

void TestWarmup::warmUp_leavesNoTrace() {
    QFETCH(QByteArray, clip);
    QFETCH(bool, background);
    const testsupport::TemporaryWorkingFolder folder;
    const ErrorBoxWatcher errors;
    const int widgetsBefore = static_cast<int>(QApplication::allWidgets().size());
    const int descriptorsBefore = openDescriptors();
    const WindowShowCounter windows;

    if (background)
        app::BackgroundWarmup(byteView(clip)).wait();
    else
        app::warmUpPlayback(byteView(clip));
    QCoreApplication::processEvents(); // anything it queued would show now

    QCOMPARE(windows.shown(), 0);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(static_cast<int>(QApplication::allWidgets().size()), widgetsBefore);
    QCOMPARE(visibleWindows(), QStringList());
    QCOMPARE(openDescriptors(), descriptorsBefore);
    QCOMPARE(errors.shown().size(), 0);
}

// The program closed as soon as it started: the thread is stopped wherever it is (loading the libraries,
// decoding), and nothing of it stays.
void TestWarmup::backgroundWarmup_endedAtOnce_leavesNoTrace() {
    const testsupport::TemporaryWorkingFolder folder;
    const int descriptorsBefore = openDescriptors();
    const QByteArray clip = embeddedClipBytes(0);

    for (int i = 0; i < 3; ++i)
        const app::BackgroundWarmup background(byteView(clip)); // destroyed at once

    QCOMPARE(openDescriptors(), descriptorsBefore);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestWarmup::pressAfterWarmUp_playsWithOneNotification() {
    const testsupport::TemporaryWorkingFolder folder;
    const ErrorBoxWatcher errors;
    testsupport::FixtureClips clips;
    testsupport::PlayWindow window(clips.directory());
    QVERIFY(QTest::qWaitForWindowExposed(&window.form));
    app::warmUpPlayback(byteView(clips.bytes(0)));
    QSignalSpy notified(window.player, &playback::MediaPlayer::notify);

    window.press(0);

    QVERIFY(notified.wait(5000));
    QVERIFY(!notified.wait(300)); // and no second one
    QCOMPARE(notified.size(), 1);
    QVERIFY(window.play->isEnabled());
    // The press's own file is the only one: the first press writes temp2.wmv.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("temp2.wmv")});
    QCOMPARE(testsupport::readWholeFile(folder.path() + "/temp2.wmv"), clips.bytes(0));
    QCOMPARE(errors.shown().size(), 0);
}

// A press made while the thread still loads or decodes: both use the libraries at once, and the press plays
// its own clip as it would have anyway.
void TestWarmup::pressWhileBackgroundWarmupRuns_playsWithOneNotification() {
    const testsupport::TemporaryWorkingFolder folder;
    const ErrorBoxWatcher errors;
    testsupport::FixtureClips clips;
    const QByteArray embedded = embeddedClipBytes(0);
    app::BackgroundWarmup background(byteView(embedded));
    testsupport::PlayWindow window(clips.directory());
    QSignalSpy notified(window.player, &playback::MediaPlayer::notify);

    window.press(0);
    background.wait();

    QVERIFY(notified.wait(5000));
    QVERIFY(!notified.wait(300)); // and no second one
    QCOMPARE(notified.size(), 1);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("temp2.wmv")});
    QCOMPARE(testsupport::readWholeFile(folder.path() + "/temp2.wmv"), clips.bytes(0));
    QCOMPARE(errors.shown().size(), 0);
}

void TestWarmup::getReadyToPlay_afterTheFirstPaint_leavesTheWindowAsItWas() {
    const testsupport::TemporaryWorkingFolder folder;
    const ErrorBoxWatcher errors;
    testsupport::FixtureClips clips;
    TForm1 form(clips.directory());
    bool ready = false;
    app::getReadyToPlay(form, [&] { ready = true; });
    const QList<QWidget*> children = form.findChildren<QWidget*>();
    const int widgetsBefore = static_cast<int>(QApplication::allWidgets().size());
    const WindowShowCounter windows;

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY_WITH_TIMEOUT(ready, 5000);

    QCOMPARE(windows.shown(), 1); // the window itself, and nothing else

    QCOMPARE(form.findChildren<QWidget*>(), children);
    QCOMPARE(static_cast<int>(QApplication::allWidgets().size()), widgetsBefore);
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("TForm1/Form1")});
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(errors.shown().size(), 0);
}

QTEST_MAIN(TestWarmup)
#include "tst_warmup.moc"
