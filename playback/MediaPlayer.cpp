/*
 * Forwards playback operations to one MediaDevice and turns its MediaError exceptions into a
 * stored code. Most calls go through recorded(), which swallows the exception; open() stores the
 * code too but rethrows. The display is remembered here and handed over after a successful open,
 * because the device accepts a window only while a clip is open.
 */
#include "playback/MediaPlayer.h"

#include <utility>

#include <QTimer>

namespace playback {

MediaPlayer::MediaPlayer(QWidget* parent) : QWidget(parent), m_device(this) {
    setVisible(false);
    connect(&m_device, &MediaDevice::stateChanged, this, &MediaPlayer::stateChanged);
    connect(&m_device, &MediaDevice::notified, this, &MediaPlayer::notify);
    // The form sets the properties after construction; automatic open looks at them once they are set.
    QTimer::singleShot(0, this, [this] {
        // Tested when the timer fires, so a clip opened explicitly before then is kept.
        if (m_autoOpen && !isOpen() && !m_fileName.isEmpty())
            recorded([this] { open(); });
    });
}

MediaPlayer::~MediaPlayer() = default;

template <typename Operation> void MediaPlayer::recorded(Operation operation) {
    try {
        // Cleared first, so None remains unless a MediaError is caught; other exception types pass
        // through.
        m_error = ErrorCode::None;
        operation();
    } catch (const MediaError& error) {
        m_error = error.code();
    }
}

void MediaPlayer::open() {
    open(UniqueFd());
}

void MediaPlayer::open(UniqueFd file) {
    m_error = ErrorCode::None;
    try {
        m_device.open(m_fileName, std::move(file));
    } catch (const MediaError& error) {
        m_error = error.code();
        throw;
    }
    // A widget deleted since setDisplay() reads as null through the QPointer and is skipped.
    if (m_display)
        recorded([this] { m_device.setDisplayWindow(m_display); });
}

// Not through recorded() with a captured local: GCC 12 at -O2 returns that local uninitialised when the
// lambda's call throws.
QRect MediaPlayer::displayRect() {
    m_error = ErrorCode::None;
    try {
        return m_device.where();
    } catch (const MediaError& error) {
        m_error = error.code();
        return QRect();
    }
}

void MediaPlayer::setDisplay(QWidget* display) {
    m_display = display;
    m_error = ErrorCode::None;
    if (isOpen())
        recorded([this, display] { m_device.setDisplayWindow(display); });
}

void MediaPlayer::setDisplayRect(const QRect& rect) {
    recorded([this, &rect] { m_device.put(rect); });
}

void MediaPlayer::play() {
    recorded([this] {
        // Without the rewind, a play at the end would finish at once. If seekToStart() throws,
        // play() is skipped; a closed device falls through to play(), whose NotOpen is recorded.
        if (m_autoRewind && m_device.isOpen() && m_device.atEnd())
            m_device.seekToStart();
        m_device.play();
    });
}

void MediaPlayer::stop() {
    recorded([this] {
        // The device's own stop() silently does nothing when closed, so NotOpen is raised here for
        // recorded() to store.
        if (!m_device.isOpen())
            throw MediaError(ErrorCode::NotOpen);
        m_device.stop();
    });
}

void MediaPlayer::close() {
    m_error = ErrorCode::None;
    m_device.close();
}

void MediaPlayer::pause() {
    recorded([this] { m_device.pause(); });
}

void MediaPlayer::resume() {
    recorded([this] { m_device.resume(); });
}

void MediaPlayer::seek(double clipTime) {
    recorded([this, clipTime] { m_device.seek(clipTime); });
}

void MediaPlayer::setSpeed(double speed) {
    recorded([this, speed] { m_device.setSpeed(speed); });
}

void MediaPlayer::nextStroke() {
    recorded([this] { m_device.nextStroke(); });
}

void MediaPlayer::previousStroke() {
    recorded([this] { m_device.previousStroke(); });
}

} // namespace playback
