// The media device: open and its errors, the display rectangle, drawing into the display window,
// one notification per play (successful, aborted), and the file it holds while open.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "playback/FFmpegHandles.h"
#include "playback/MediaDevice.h"
#include "playback/FFmpegLibrary.h"
#include "tests/support/FixtureClip.h"
#include "tests/support/Notifications.h"
#include "tests/support/OpenFiles.h"

using playback::ErrorCode;
using playback::MediaDevice;
using playback::MediaError;
using playback::Notification;
using testsupport::FixtureClip;
using testsupport::FixtureCodec;

// Lets the codec be stored in a QVariant, as test data columns need. It has to stand outside any
// namespace, with the type's full name.
Q_DECLARE_METATYPE(testsupport::FixtureCodec)

namespace {

using testsupport::openDescriptorCount;
using testsupport::processHoldsOpen;

// Opens the device and returns the code of the MediaError it raised, or nothing when it opened.
std::optional<ErrorCode> openError(MediaDevice& device, const QString& path, QByteArray* message = nullptr) {
    // Only MediaError is turned into a result. Any other exception passes through and fails the
    // test that called.
    try {
        device.open(path);
    } catch (const MediaError& error) {
        if (message)
            *message = error.what();
        return error.code();
    }
    return std::nullopt;
}

using testsupport::notifications;

} // namespace

// Each test makes its own MediaDevice and follows the same path: open a generated clip, give it a
// window or not, play, and let a QSignalSpy collect the notifications while the event loop runs.
// The tests share one temporary folder and the clip that initTestCase writes there, so they must
// not change that file.
class TestMediaDevice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void open_clip_isAtItsFrame_data();
    void open_clip_isAtItsFrame();
    void open_failure_raisesItsMessage_data();
    void open_failure_raisesItsMessage();
    void open_descriptor_playsThatFileNeverTheName_data();
    void open_descriptor_playsThatFileNeverTheName();
    void loadFFmpeg_missingPart_isNamed_data();
    void loadFFmpeg_missingPart_isNamed();
    void commands_withoutClip_raiseNotOpen();
    void where_readsBackThePutRectangle();
    void put_emptyRectangle_raisesAndKeepsTheOld();
    void play_toEnd_notifiesSuccessfulOnce();
    void interruptingPlay_reportsAborted_data();
    void interruptingPlay_reportsAborted();
    void play_whilePlaying_abortsTheFirstAndPlaysOn();
    void play_withoutDisplay_drawsNowhereAndStillNotifies();
    void stop_thenPlay_resumesToTheEnd();
    void play_atEnd_endsAtOnceUntilRewound();
    void display_showsFirstFrameAtOnce_data();
    void display_showsFirstFrameAtOnce();
    void display_shrinking_averagesRatherThanPicks();
    void display_decodesAtTheSizeItIsShownAt_data();
    void display_decodesAtTheSizeItIsShownAt();
    void play_changesPicture_lastFrameStays();
    void play_variableTimestamps_reachesLastFrame();
    void displayWindowDeleted_playStillEnds();
    void close_releasesFileAndDescriptors();
    void open_holdsTheFileUntilClose();

private:
    QString makeClip(const QString& name, const FixtureClip& clip = {});
    // Removes the folder with all clips in it when the test object is destroyed.
    QTemporaryDir m_dir;
    FixtureClip m_clip; // the default fixture: 160 x 120, 8 frames at 25 fps
    QString m_clipPath;
};

// Writes into the shared folder, so a test that needs a clip of its own must pick a name that no
// other test relies on.
QString TestMediaDevice::makeClip(const QString& name, const FixtureClip& clip) {
    const QString path = m_dir.filePath(name);
    testsupport::writeFixtureClip(path, clip);
    return path;
}

void TestMediaDevice::initTestCase() {
    // If this fails, Qt Test skips the remaining tests, which could not write their clips anyway.
    QVERIFY(m_dir.isValid());
    m_clipPath = makeClip("clip.wmv", m_clip);
}

// Covers both codecs, both extensions, an extension in capitals, and frames of several sizes,
// among them the large one the program itself uses.
void TestMediaDevice::open_clip_isAtItsFrame_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<FixtureCodec>("codec");
    QTest::addColumn<QSize>("size");
    QTest::newRow("wmv1 .wmv") << "a.wmv" << FixtureCodec::Wmv1 << QSize(160, 120);
    QTest::newRow("wmv2 .wmv") << "b.wmv" << FixtureCodec::Wmv2 << QSize(176, 144);
    QTest::newRow("wmv1 .asf") << "c.asf" << FixtureCodec::Wmv1 << QSize(96, 64);
    QTest::newRow("upper-case .WMV") << "d.WMV" << FixtureCodec::Wmv2 << QSize(96, 64);
    QTest::newRow("program's frame") << "e.wmv" << FixtureCodec::Wmv1 << QSize(1040, 720);
}

void TestMediaDevice::open_clip_isAtItsFrame() {
    QFETCH(QString, name);
    QFETCH(FixtureCodec, codec);
    QFETCH(QSize, size);
    FixtureClip clip;
    clip.codec = codec;
    clip.width = size.width();
    clip.height = size.height();
    clip.frameCount = 2;
    const QString path = makeClip(name, clip);
    MediaDevice device;

    device.open(path);

    QVERIFY(device.isOpen());
    QVERIFY(!device.atEnd());
    // Before any put() the display rectangle is the clip's own frame at the origin, so where()
    // doubles as a way to read the size found in the file.
    QCOMPARE(device.where(), QRect(QPoint(0, 0), size));
}

// Runs once before the rows, so the files made here are there for all of them. They vary one thing
// at a time, so that each error has a single cause.
void TestMediaDevice::open_failure_raisesItsMessage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<ErrorCode>("code");
    QTest::addColumn<QString>("message");

    const QString missing = m_dir.filePath("missing.wmv");
    const QString wrongExtension = m_dir.filePath("clip.avi");
    // A playable clip under a wrong extension: its content is good, so the refusal can only come
    // from the name.
    QFile::copy(m_clipPath, wrongExtension);
    const QString noExtension = m_dir.filePath("clip");
    QFile::copy(m_clipPath, noExtension);
    const QString text = m_dir.filePath("text.wmv");
    QFile textFile(text);
    if (textFile.open(QIODevice::WriteOnly))
        textFile.write("This is not a clip.\n");
    textFile.close();
    const QString empty = m_dir.filePath("empty.asf");
    // Opening for writing creates the file with no bytes in it, and the temporary QFile closes it
    // at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString directory = m_dir.filePath("folder.wmv");
    // A folder with a clip's extension passes the check of the name and has to be refused when its
    // content is read.
    QDir(m_dir.path()).mkdir("folder.wmv");
    FixtureClip otherCodec;
    // The file is a proper clip in the expected container, but with a codec the device does not
    // take. That must be told apart from a file that is no clip at all.
    otherCodec.codec = FixtureCodec::MsMpeg4v3;
    otherCodec.frameCount = 2;
    const QString noDecoder = makeClip("mpeg4.wmv", otherCodec);

    const QString notFoundText =
        QString::fromUtf8("指定されたファイルが見つかりません。ファイル名を確認してください。");
    const QString noDeviceText = QString::fromUtf8("このファイルの拡張子に対応するデバイスがありません。");
    const QString notAClipText = QString::fromUtf8("このファイルは再生できるクリップではありません。");
    const QString noDecoderText = QString::fromUtf8("このクリップのビデオを再生するデコーダーがありません。");
    QTest::newRow("missing file") << missing << ErrorCode::FileNotFound << notFoundText;
    QTest::newRow("missing folder") << m_dir.filePath("nowhere/clip.wmv") << ErrorCode::FileNotFound
                                    << notFoundText;
    QTest::newRow("other extension") << wrongExtension << ErrorCode::NoDevice << noDeviceText;
    QTest::newRow("no extension") << noExtension << ErrorCode::NoDevice << noDeviceText;
    QTest::newRow("empty name") << QString() << ErrorCode::NoDevice << noDeviceText;
    QTest::newRow("text file") << text << ErrorCode::NotAClip << notAClipText;
    QTest::newRow("empty file") << empty << ErrorCode::NotAClip << notAClipText;
    QTest::newRow("folder") << directory << ErrorCode::NotAClip << notAClipText;
    QTest::newRow("other codec") << noDecoder << ErrorCode::NoDecoder << noDecoderText;
    // Opened without blocking: a FIFO with no writer would otherwise hold the UI thread.
    const QString fifo = m_dir.filePath("fifo.wmv");
    ::mkfifo(QFile::encodeName(fifo).constData(), 0644);
    QTest::newRow("fifo") << fifo << ErrorCode::NotAClip << notAClipText;
}

void TestMediaDevice::open_failure_raisesItsMessage() {
    QFETCH(QString, path);
    QFETCH(ErrorCode, code);
    QFETCH(QString, message);
    MediaDevice device;
    device.open(m_clipPath); // a failing open must also leave the previous clip closed
    // Counted while the first clip is open, so this number includes its file. The failed open must
    // bring the count below it, not merely back to it.
    const int descriptorsBefore = openDescriptorCount();
    QByteArray what;

    const std::optional<ErrorCode> error = openError(device, path, &what);

    QVERIFY(error.has_value());
    QCOMPARE(*error, code);
    QCOMPARE(QString::fromUtf8(what), message);
    QVERIFY(!device.isOpen());
    QVERIFY(openDescriptorCount() < descriptorsBefore); // the previous clip's file is released
}

// The other clip is 96 x 64 and the file really passed in is 160 x 120, so the rectangle read
// later tells which of them was opened.
void TestMediaDevice::open_descriptor_playsThatFileNeverTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<ErrorCode>>("error");
    FixtureClip other;
    other.width = 96;
    other.height = 64;
    QTest::newRow("name of another clip") << makeClip("other.wmv", other) << std::optional<ErrorCode>();
    QTest::newRow("name of nothing") << m_dir.filePath("nothing.wmv") << std::optional<ErrorCode>();
    QTest::newRow("name of a FIFO") << m_dir.filePath("fifo.wmv") << std::optional<ErrorCode>();
    // The name still decides by its extension whether there is a device, even when the file itself
    // comes in as a descriptor.
    QTest::newRow("name with another extension")
        << m_dir.filePath("clip.avi") << std::optional(ErrorCode::NoDevice);
}

void TestMediaDevice::open_descriptor_playsThatFileNeverTheName() {
    QFETCH(QString, name);
    QFETCH(std::optional<ErrorCode>, error);
    ::mkfifo(QFile::encodeName(m_dir.filePath("fifo.wmv")).constData(), 0644);
    // Opened by the test itself, so the device is given a file and a name that have nothing to do
    // with each other.
    playback::UniqueFd file(::open(QFile::encodeName(m_clipPath).constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(file);
    ::lseek(file.get(), 1000, SEEK_SET); // read from the start whatever the offset
    MediaDevice device;
    QSignalSpy spy(&device, &MediaDevice::notified);

    std::optional<ErrorCode> raised;
    try {
        // Ownership of the descriptor passes to the device with the call; the test must not use or
        // close it afterwards.
        device.open(name, std::move(file));
    } catch (const MediaError& e) {
        raised = e.code();
    }

    QCOMPARE(raised, error);
    // An expected error leaves no clip open, so there is nothing more to check in that row.
    if (error)
        return;
    QCOMPARE(device.where(), QRect(0, 0, m_clip.width, m_clip.height));
    // Playing to the end shows that frames too are read from the passed file, not just its header.
    device.play();
    QVERIFY(spy.wait());
    QCOMPARE(notifications(spy), QList{Notification::Successful});
}

void TestMediaDevice::loadFFmpeg_missingPart_isNamed_data() {
    QTest::addColumn<QStringList>("sonames");
    QTest::addColumn<QString>("message"); // the start of the text; empty: everything loads
    const QString missing = "libkanatrace-absent.so.1";
    // Starts from the program's own list, so the rows stay right when the names of the libraries
    // change.
    QStringList program;
    for (const std::string& soname : playback::ffmpegSonames())
        program << QString::fromStdString(soname);
    // The unchanged list must load without a message; it is the control for the two rows after it.
    QTest::newRow("the program's libraries") << program << QString();
    // The expected text names the library twice: once in quotes in the sentence, then at the start
    // of the loader's own reason, of which the rest varies with the system and is not compared.
    QTest::newRow("a library missing")
        << (QStringList(program) << missing)
        << u"ビデオを再生するためのライブラリ \""_qs + missing + u"\" を読み込めません。"_qs + missing + ": ";
    // Leaves out the last of the four libraries. All those listed do load, so the failure shows up
    // only when a function is looked up and not found.
    QTest::newRow("a function missing")
        << program.mid(0, 3)
        << u"ビデオを再生するためのライブラリに関数 \"av_find_best_stream\" がありません。"_qs;
}

void TestMediaDevice::loadFFmpeg_missingPart_isNamed() {
    QFETCH(QStringList, sonames);
    QFETCH(QString, message);
    std::vector<std::string> names;
    for (const QString& soname : sonames)
        names.push_back(soname.toStdString());

    const playback::FFmpegLoad loaded = playback::loadFFmpeg(names);

    const QString text = QString::fromStdString(loaded.missing);
    // An expected message is compared by its start only, while an expected success requires that
    // no text at all is set.
    QVERIFY2(message.isEmpty() ? text.isEmpty() : text.startsWith(message), qPrintable(text));
    // Four names occur only in the complete, correct list; the other rows have five and three.
    // After a failure the function pointer must be null, so a caller cannot use a half-loaded set.
    QCOMPARE(loaded.functions.avformat_open_input != nullptr, sonames.size() == 4);
}

// Commands that need a clip raise NotOpen. stop() and close() ask for a state that already holds,
// so they do nothing and raise nothing.
void TestMediaDevice::commands_withoutClip_raiseNotOpen() {
    MediaDevice device;
    QWidget window;
    QSignalSpy spy(&device, &MediaDevice::notified);

    // Runs one command and returns the code it raised, or nothing, so that all six can be compared
    // in the same way.
    auto codeOf = [](auto command) -> std::optional<ErrorCode> {
        try {
            command();
        } catch (const MediaError& error) {
            return error.code();
        }
        return std::nullopt;
    };

    QCOMPARE(codeOf([&] { device.where(); }), std::optional(ErrorCode::NotOpen));
    QCOMPARE(codeOf([&] { device.put(QRect(0, 0, 10, 10)); }), std::optional(ErrorCode::NotOpen));
    QCOMPARE(codeOf([&] { device.setDisplayWindow(&window); }), std::optional(ErrorCode::NotOpen));
    QCOMPARE(codeOf([&] { device.play(); }), std::optional(ErrorCode::NotOpen));
    QCOMPARE(codeOf([&] { device.stop(); }), std::nullopt);
    QCOMPARE(codeOf([&] { device.close(); }), std::nullopt);
    // Notifications arrive through the event loop, so it has to run once before a count of zero
    // means that none was sent.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
}

// The rectangle is kept as given: it may be smaller than the clip, larger, or away from the
// origin, and is not fitted to the window or to the clip's proportions.
void TestMediaDevice::where_readsBackThePutRectangle() {
    MediaDevice device;
    device.open(m_clipPath);
    QWidget window;
    device.setDisplayWindow(&window);
    const QRect before = device.where();

    device.put(QRect(0, 0, 80, 60));

    QCOMPARE(before, QRect(0, 0, 160, 120));
    QCOMPARE(device.where(), QRect(0, 0, 80, 60));
    device.put(QRect(5, 7, 300, 200));
    QCOMPARE(device.where(), QRect(5, 7, 300, 200));
}

void TestMediaDevice::put_emptyRectangle_raisesAndKeepsTheOld() {
    MediaDevice device;
    device.open(m_clipPath);
    device.put(QRect(0, 0, 80, 60));

    // A width of 0 makes the rectangle empty. The check must come before the new value is stored,
    // as the old rectangle has to survive the exception.
    QVERIFY_THROWS_EXCEPTION(MediaError, device.put(QRect(0, 0, 0, 60)));

    QCOMPARE(device.where(), QRect(0, 0, 80, 60));
}

void TestMediaDevice::play_toEnd_notifiesSuccessfulOnce() {
    MediaDevice device;
    device.open(m_clipPath);
    QWidget window;
    device.setDisplayWindow(&window);
    QSignalSpy spy(&device, &MediaDevice::notified);

    device.play();

    QCOMPARE(spy.count(), 0); // never inside play()
    QVERIFY(device.isPlaying());
    QVERIFY(spy.wait());
    // The default clip lasts 8 frames of 40 ms, 320 ms, so this listens for 640 ms more, long
    // enough for a second run to end.
    QVERIFY(!spy.wait(2 * m_clip.durationMs())); // and no second one
    QCOMPARE(notifications(spy), QList{Notification::Successful});
    QVERIFY(!device.isPlaying());
    QVERIFY(device.atEnd());
}

void TestMediaDevice::interruptingPlay_reportsAborted_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("stop") << "stop";
    QTest::newRow("close") << "close";
    QTest::newRow("open another clip") << "open";
    QTest::newRow("rewind") << "rewind";
}

// Any command that takes the clip from under a running play must stop it at once but report it
// later, so that a handler never runs inside the caller's command.
void TestMediaDevice::interruptingPlay_reportsAborted() {
    QFETCH(QString, command);
    MediaDevice device;
    device.open(m_clipPath);
    QSignalSpy spy(&device, &MediaDevice::notified);
    device.play();

    if (command == "stop")
        device.stop();
    else if (command == "close")
        device.close();
    else if (command == "open")
        device.open(m_clipPath);
    else
        device.seekToStart();

    QVERIFY(!device.isPlaying()); // stopped when the command returns
    QCOMPARE(spy.count(), 0);     // reported from the event loop
    QVERIFY(spy.wait());
    QVERIFY(!spy.wait(2 * m_clip.durationMs())); // the aborted play never ends successfully later
    QCOMPARE(notifications(spy), QList{Notification::Aborted});
}

// Starting again is an interruption followed by a new play, so two reports are due, and the one
// for the first play must come first.
void TestMediaDevice::play_whilePlaying_abortsTheFirstAndPlaysOn() {
    MediaDevice device;
    device.open(m_clipPath);
    QSignalSpy spy(&device, &MediaDevice::notified);
    device.play();

    device.play();

    QVERIFY(device.isPlaying());
    // Waits for the count, not for one signal: spy.wait() would return after the first report,
    // with the second still to come.
    QTRY_COMPARE(spy.count(), 2);
    QVERIFY(!spy.wait(2 * m_clip.durationMs()));
    QCOMPARE(notifications(spy), (QList{Notification::Aborted, Notification::Successful}));
}

void TestMediaDevice::play_withoutDisplay_drawsNowhereAndStillNotifies() {
    MediaDevice device;
    device.open(m_clipPath);
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();
    QSignalSpy spy(&device, &MediaDevice::notified);

    device.play();

    // Compares the lists of top-level windows before and after, so a window opened by the device
    // itself would show up as an extra entry.
    QCOMPARE(QApplication::topLevelWidgets(), windowsBefore); // no window of its own
    QVERIFY(spy.wait());
    QCOMPARE(notifications(spy), QList{Notification::Successful});
    QVERIFY(device.atEnd());
    // A display set afterwards shows where playing ended.
    QWidget window;
    device.setDisplayWindow(&window);
    // Frames are numbered from 0, so the last of 8 is number 7. It has to be kept although no
    // window was there to show it while playing.
    QCOMPARE(m_clip.frameShownIn(window.grab().toImage(), device.where()), m_clip.frameCount - 1);
}

void TestMediaDevice::stop_thenPlay_resumesToTheEnd() {
    MediaDevice device;
    device.open(m_clipPath);
    QWidget window;
    device.setDisplayWindow(&window);
    QSignalSpy spy(&device, &MediaDevice::notified);
    device.play();
    // Stops before the event loop has run, so the clip is still near its start and the second play
    // has most of it left.
    device.stop();
    QVERIFY(!device.atEnd());

    device.play();

    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(notifications(spy), (QList{Notification::Aborted, Notification::Successful}));
    QCOMPARE(m_clip.frameShownIn(window.grab().toImage(), device.where()), m_clip.frameCount - 1);
}

// At the end, play() does not start over. It reports success from the event loop without ever
// being in the playing state, until seekToStart() makes the frames available again.
void TestMediaDevice::play_atEnd_endsAtOnceUntilRewound() {
    MediaDevice device;
    device.open(m_clipPath);
    QWidget window;
    window.resize(160, 120);
    device.setDisplayWindow(&window);
    QSignalSpy spy(&device, &MediaDevice::notified);
    device.play();
    QVERIFY(spy.wait());

    device.play(); // at the end: nothing to play

    QVERIFY(!device.isPlaying());
    // wait() counts only signals sent after it is called, so this also shows that the report was
    // not sent inside play().
    QVERIFY(spy.wait());
    QCOMPARE(m_clip.frameShownIn(window.grab().toImage(), device.where()), m_clip.frameCount - 1);

    device.seekToStart();

    QVERIFY(!device.atEnd());
    // Rewinding alone must already change the picture to frame 0, before play() is called.
    QCOMPARE(m_clip.frameShownIn(window.grab().toImage(), device.where()), 0);
    device.play();
    QVERIFY(device.isPlaying());
    QVERIFY(spy.wait());
    QCOMPARE(notifications(spy),
             (QList{Notification::Successful, Notification::Successful, Notification::Successful}));
}

// The rectangles are to be seen against the window of 250 x 190 used by the test: all but the last
// fit into it, and the last is 10 pixels too wide and is cut off.
void TestMediaDevice::display_showsFirstFrameAtOnce_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("put"); // false: the window alone, where open leaves the rectangle
    QTest::newRow("window only, own frame") << QRect(0, 0, 160, 120) << false;
    QTest::newRow("own frame") << QRect(0, 0, 160, 120) << true;
    QTest::newRow("half, top-left") << QRect(0, 0, 80, 60) << true;
    QTest::newRow("offset") << QRect(30, 20, 120, 90) << true;
    QTest::newRow("enlarged") << QRect(0, 0, 240, 180) << true;
    QTest::newRow("wider than the window") << QRect(0, 0, 260, 130) << true;
}

void TestMediaDevice::display_showsFirstFrameAtOnce() {
    QFETCH(QRect, rect);
    QFETCH(bool, put);
    MediaDevice device;
    device.open(m_clipPath);
    QWidget window;
    window.resize(250, 190);
    // A strong blue that does not occur in the grey fixture, so a pixel next to the picture shows
    // clearly whether the video has spilled over.
    window.setStyleSheet("background: rgb(0, 0, 255)");
    window.show();

    device.setDisplayWindow(&window);
    if (put)
        device.put(rect);

    // Taken without waiting or running the event loop in between, so the first frame must be ready
    // as soon as the calls above return.
    const QImage picture = window.grab().toImage();
    QCOMPARE(picture.size(), window.size()); // drawn inside the window only
    QCOMPARE(m_clip.frameShownIn(picture, rect), 0);
    // Outside the rectangle the window's own background shows.
    if (rect.left() > 0)
        QCOMPARE(picture.pixel(rect.left() - 1, rect.top() + 1), qRgb(0, 0, 255));
    // QRect's bottom() is the last row inside: for the half-size picture it is 59, so the pixel
    // looked at is in row 60, the first one below.
    if (rect.bottom() + 1 < picture.height())
        QCOMPARE(picture.pixel(rect.left() + 1, rect.bottom() + 1), qRgb(0, 0, 255));
}

void TestMediaDevice::display_decodesAtTheSizeItIsShownAt_data() {
    QTest::addColumn<FixtureCodec>("codec");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("paintedFirst"); // the window is painted before put(), at the clip's own size
    QTest::addColumn<int>("streamOpens");
    // WMV1 opens at half size, as the window shows clips: a half-size display needs nothing more, a larger
    // one goes back to the start for full-size frames, whichever of paint and put asks first.
    QTest::newRow("wmv1 half size") << FixtureCodec::Wmv1 << QRect(0, 0, 80, 60) << false << 1;
    // Painted at the clip's size first: to full size for that paint, back to half for the put.
    QTest::newRow("wmv1 half size, painted first") << FixtureCodec::Wmv1 << QRect(0, 0, 80, 60) << true << 3;
    QTest::newRow("wmv1 full size") << FixtureCodec::Wmv1 << QRect(0, 0, 160, 120) << false << 2;
    // Half of 160 is 80, and 82 is just above it. Half-size frames would have to be enlarged, so
    // the full size is needed.
    QTest::newRow("wmv1 a little over half") << FixtureCodec::Wmv1 << QRect(0, 0, 82, 60) << false << 2;
    // For this codec the size decoded stays the same, so neither the early paint nor the smaller
    // rectangle makes the device start the stream again.
    QTest::newRow("wmv2 cannot halve") << FixtureCodec::Wmv2 << QRect(0, 0, 80, 60) << true << 1;
}

void TestMediaDevice::display_decodesAtTheSizeItIsShownAt() {
    QFETCH(FixtureCodec, codec);
    QFETCH(QRect, rect);
    QFETCH(bool, paintedFirst);
    QFETCH(int, streamOpens);
    FixtureClip clip = m_clip;
    clip.codec = codec;
    // Each row gets its own file, named after its tag with hyphens for spaces, for example
    // size-wmv1-full-size.wmv.
    const QString path =
        makeClip(QString("size-%1.wmv").arg(QTest::currentDataTag()).replace(' ', '-'), clip);
    MediaDevice device;
    device.open(path);
    QWidget window;
    window.resize(200, 150);

    device.setDisplayWindow(&window);
    // The result is thrown away: grabbing forces a paint at the clip's own size, which is the
    // request that this row wants to come first.
    if (paintedFirst)
        window.grab();
    device.put(rect);
    const QImage picture = window.grab().toImage();

    // Counts how often the stream was started, the first open included. It shows the decoding size
    // chosen, which the picture alone would not reveal.
    QCOMPARE(device.streamOpens(), streamOpens);
    QCOMPARE(clip.frameShownIn(picture, rect), 0);
}

void TestMediaDevice::display_shrinking_averagesRatherThanPicks() {
    // Frame 0 of the default clip has its 20-pixel bar at the left edge, on the ground. Shrunk 40 times,
    // the top-left pixel covers 40 x 40 pixels: half bar, half ground. A filter that picks one source
    // pixel (nearest) gives bar or ground; one that averages (area, bicubic) gives the grey in between.
    MediaDevice device;
    device.open(m_clipPath);
    QWidget window;
    window.resize(8, 6);

    device.setDisplayWindow(&window);
    device.put(QRect(0, 0, 4, 3));

    const int grey = qGray(window.grab().toImage().pixel(0, 0));
    const int between = (testsupport::kFixtureBarGrey + testsupport::kFixtureGroundGrey) / 2;
    // The middle between the two greys is expected, with 40 levels either way for the differences
    // between averaging filters and for losses from compression.
    QVERIFY2(qAbs(grey - between) < 40, qPrintable(QString::number(grey)));
}

// Samples the window while the clip plays and reads from each picture which frame it shows. The
// list of numbers then tells about order, completeness and the end.
void TestMediaDevice::play_changesPicture_lastFrameStays() {
    FixtureClip clip;
    clip.width = 320;
    clip.height = 240;
    clip.frameCount = 12;
    const QString path = makeClip("moving.wmv", clip);
    MediaDevice device;
    device.open(path);
    QWidget window;
    window.resize(160, 120);
    window.show();
    device.setDisplayWindow(&window);
    device.put(QRect(0, 0, 160, 120));
    QSignalSpy spy(&device, &MediaDevice::notified);
    QList<int> shown;
    auto sample = [&] { shown << clip.frameShownIn(window.grab().toImage(), device.where()); };
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, sample);
    // One sample before play() and one after the end fix the first and last entries, so these do
    // not depend on when the timer happens to fire.
    sample();

    device.play();
    // Twelve frames of 40 ms sampled every 5 ms give about eight looks at each, so a slow machine
    // can miss many and still see some frames in between.
    sampler.start(5);
    QVERIFY(spy.wait());
    sampler.stop();
    sample();

    QCOMPARE(notifications(spy), QList{Notification::Successful});
    QCOMPARE(shown.first(), 0);
    QCOMPARE(shown.last(), clip.frameCount - 1);
    QVERIFY(!shown.contains(-1));                        // always a whole frame
    QVERIFY(std::is_sorted(shown.begin(), shown.end())); // in order
    QVERIFY(std::any_of(shown.begin(), shown.end(),      // frames in between, not only the first and the last
                        [&](int frame) { return frame > 0 && frame < clip.frameCount - 1; }));
    // Once the end is reported nothing more may happen: no further notification, and the last
    // frame must not be wiped.
    QVERIFY(!spy.wait(100));
    QCOMPARE(clip.frameShownIn(window.grab().toImage(), device.where()), clip.frameCount - 1);
}

void TestMediaDevice::play_variableTimestamps_reachesLastFrame() {
    FixtureClip clip;
    clip.frameCount = 5;
    // Frame 2 is due at 80 ms and frame 3 at 400 ms, so frame 2 has to stay up for 320 ms. A
    // player that went by a fixed frame rate would move on too early.
    clip.frameTimesMs = {0, 40, 80, 400, 440}; // a pause, as when the picture stops changing
    const QString path = makeClip("pause.wmv", clip);
    MediaDevice device;
    device.open(path);
    QWidget window;
    device.setDisplayWindow(&window);
    QSignalSpy spy(&device, &MediaDevice::notified);
    QList<int> shown;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this,
            [&] { shown << clip.frameShownIn(window.grab().toImage(), device.where()); });

    device.play();
    sampler.start(5);
    QVERIFY(spy.wait());

    QCOMPARE(notifications(spy), QList{Notification::Successful});
    QVERIFY(shown.contains(2)); // the frame before the pause is held
    QVERIFY(std::is_sorted(shown.begin(), shown.end()));
    QCOMPARE(clip.frameShownIn(window.grab().toImage(), device.where()), clip.frameCount - 1);
}

// The device does not own the window, which may go away in the middle of a play. The play must
// then run to its end without a display and still report success.
void TestMediaDevice::displayWindowDeleted_playStillEnds() {
    MediaDevice device;
    device.open(m_clipPath);
    auto window = std::make_unique<QWidget>();
    device.setDisplayWindow(window.get());
    QSignalSpy spy(&device, &MediaDevice::notified);
    device.play();

    window.reset();

    QVERIFY(spy.wait());
    QCOMPARE(notifications(spy), QList{Notification::Successful});
}

void TestMediaDevice::close_releasesFileAndDescriptors() {
    // Taken before the device exists, so the comparison after close() covers all it opened, by
    // opening the clip as well as by playing it.
    const int descriptorsBefore = openDescriptorCount();
    MediaDevice device;
    QWidget window;
    device.open(m_clipPath);
    device.setDisplayWindow(&window);
    device.play();
    QVERIFY(openDescriptorCount() > descriptorsBefore);

    // Called in the middle of a play on purpose: everything must be released when it returns,
    // without help from the event loop or the destructor.
    device.close();

    QVERIFY(!device.isOpen());
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
    QVERIFY(window.findChildren<QWidget*>().isEmpty()); // the video is gone from the window
}

// Two devices share one file. Closing the second must not release the file for the first, so the
// check is repeated after each close.
void TestMediaDevice::open_holdsTheFileUntilClose() {
    const QString path = makeClip("held.wmv", m_clip);
    MediaDevice device;
    MediaDevice secondReader;

    device.open(path);

    QVERIFY(processHoldsOpen(path));
    QVERIFY(!openError(secondReader, path).has_value()); // other readers may open it too
    secondReader.close();
    QVERIFY(processHoldsOpen(path));
    device.close();
    QVERIFY(!processHoldsOpen(path));
}

QTEST_MAIN(TestMediaDevice)
#include "tst_mediadevice.moc"
