// Damaged clips: 300 copies of a short clip, truncated, with bytes flipped, or with header fields garbled,
// are opened and played. None may crash or hang; each ends in an open error or in exactly one notification.
#include <algorithm>

extern "C" {
#include <libavutil/log.h>
}

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QWidget>

#include "playback/MediaDevice.h"
#include "tests/support/FixtureClip.h"

using playback::MediaDevice;
using playback::MediaError;
using playback::Notification;

namespace {

constexpr int kCopiesPerKind = 100;

enum class Damage { Truncated, BytesFlipped, HeaderGarbled };

// The ASF header object's size: its 64-bit little-endian field after the 16-byte GUID.
qsizetype headerSize(const QByteArray& clip) {
    if (clip.size() < 24)
        return 0;
    quint64 size = 0;
    for (int i = 7; i >= 0; --i)
        size = (size << 8) | static_cast<quint8>(clip[16 + i]);
    return static_cast<qsizetype>(std::min<quint64>(size, static_cast<quint64>(clip.size())));
}

QByteArray damaged(const QByteArray& clip, Damage damage, int copy, QRandomGenerator& random) {
    QByteArray bytes = clip;
    switch (damage) {
    case Damage::Truncated:
        // Evenly over the whole file, so that every object of the header is cut somewhere.
        bytes.truncate(static_cast<qsizetype>(copy) * clip.size() / kCopiesPerKind);
        break;
    case Damage::BytesFlipped: {
        const int flips = 1 + copy % 8;
        for (int i = 0; i < flips; ++i)
            bytes[random.bounded(bytes.size())] ^= static_cast<char>(1 + random.bounded(255));
        break;
    }
    case Damage::HeaderGarbled: {
        // Sizes, counts, dimensions, durations: overwrite 32-bit fields inside the header with extremes.
        static const quint32 extremes[] = {0x00000000, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x00010000};
        const qsizetype header = headerSize(clip);
        const int fields = 1 + copy % 3;
        for (int i = 0; i < fields; ++i) {
            const qsizetype at = random.bounded(std::max<qsizetype>(header - 4, 1));
            const quint32 value = copy % 6 == 5 ? random.generate() : extremes[random.bounded(5)];
            for (int b = 0; b < 4 && at + b < bytes.size(); ++b)
                bytes[at + b] = static_cast<char>(value >> (8 * b));
        }
        break;
    }
    }
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestPlaybackRobustness : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void damagedCopies_endInErrorOrOneNotification_data();
    void damagedCopies_endInErrorOrOneNotification();
};

void TestPlaybackRobustness::initTestCase() {
    av_log_set_level(AV_LOG_FATAL); // every damaged copy makes FFmpeg complain; the outcome is what we check
}

void TestPlaybackRobustness::damagedCopies_endInErrorOrOneNotification_data() {
    QTest::addColumn<Damage>("damage");
    QTest::newRow("truncated") << Damage::Truncated;
    QTest::newRow("bytes flipped") << Damage::BytesFlipped;
    QTest::newRow("header garbled") << Damage::HeaderGarbled;
}

void TestPlaybackRobustness::damagedCopies_endInErrorOrOneNotification() {
    QFETCH(Damage, damage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    testsupport::FixtureClip clip; // short, so 100 plays stay quick: 8 frames 4 ms apart
    clip.width = 96;
    clip.height = 64;
    clip.fps = 250;
    const QString originalPath = dir.filePath("original.wmv");
    testsupport::writeFixtureClip(originalPath, clip);
    QFile original(originalPath);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray clean = original.readAll();
    QRandomGenerator random(20261215u + static_cast<quint32>(damage)); // the same copies on every run
    QWidget window;
    window.resize(96, 64);
    MediaDevice device;
    QSignalSpy spy(&device, &MediaDevice::notified);
    int openErrors = 0;
    QMap<Notification, int> ends;

    for (int copy = 0; copy < kCopiesPerKind; ++copy) {
        const QString path = dir.filePath(QString("copy%1.wmv").arg(copy));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged(clean, damage, copy, random));
        file.close();
        spy.clear();

        try {
            device.open(path);
        } catch (const MediaError& error) {
            QVERIFY2(!QByteArray(error.what()).isEmpty(), qPrintable(path));
            ++openErrors;
            continue;
        }
        device.setDisplayWindow(&window);
        device.put(QRect(0, 0, 48, 32));
        device.play();
        QVERIFY2(spy.wait(10000), qPrintable(QString("no notification for %1").arg(path)));
        device.close(); // would report a play still pending as a second notification
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        ++ends[spy.at(0).at(0).value<Notification>()];
    }

    qInfo("%d open errors, %d successful, %d failed", openErrors, ends.value(Notification::Successful),
          ends.value(Notification::Failure));
    QCOMPARE(openErrors + ends.value(Notification::Successful) + ends.value(Notification::Failure),
             kCopiesPerKind);
}

QTEST_MAIN(TestPlaybackRobustness)
#include "tst_playback_robustness.moc"
