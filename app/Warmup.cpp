#include "app/Warmup.h"

#include <cstdint>
#include <exception>
#include <memory>

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QEvent>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "app/Application.h"
#include "catalogue/Catalogue.h"
#include "clips/ResourceDirectory.h"
#include "playback/FrameSource.h"
#include "playback/MediaDevice.h"
#include "playback/Preload.h"
#include "base/UniqueFd.h"

namespace app {
namespace {

// The bytes in an anonymous file, read from its start; empty when the system refuses one.
base::UniqueFd memoryFile(std::span<const std::byte> bytes) {
    base::UniqueFd file(::memfd_create("kt-warmup", MFD_CLOEXEC));
    if (!file)
        return {};
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return {};
        done += static_cast<std::size_t>(written);
    }
    return file;
}

// The first clip of the list, or nothing when the program carries none.
std::span<const std::byte> firstClip() {
    const auto clip = clips::embeddedClips().find(catalogue::clipKey(catalogue::clipIndexOf(0)));
    return clip ? *clip : std::span<const std::byte>();
}

// What BackgroundWarmup's thread does.
void warmUpWithoutWidgets(std::span<const std::byte> clip) noexcept {
    playback::preloadFFmpeg();
    try {
        base::UniqueFd file = memoryFile(clip);
        if (!file)
            return;
        playback::FrameSource source;
        // The name only chooses the device by its extension; the clip is read from the memory file.
        source.open(QStringLiteral("warmup.wmv"), std::move(file));
        source.setPictureSize(source.clipSize() / 2, 1.0);
        source.fitToPictureSize();
        [[maybe_unused]] const playback::Picture picture = source.shownPicture();
        source.close();
    } catch (...) {
        // Nothing to report: the press that needs playback reports any failure itself.
    }
}

} // namespace

BackgroundWarmup::BackgroundWarmup(std::span<const std::byte> clip, std::function<void()> done)
    : m_thread([clip, done = std::move(done)] {
          warmUpWithoutWidgets(clip);
          if (done)
              done();
      }) {}

BackgroundWarmup::~BackgroundWarmup() {
    wait();
}

void BackgroundWarmup::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

PlaybackWarmup::PlaybackWarmup(std::span<const std::byte> clip) : m_clip(clip) {}

PlaybackWarmup::~PlaybackWarmup() = default;

bool PlaybackWarmup::step() noexcept {
    try {
        switch (m_next++) {
        case 0: {
            base::UniqueFd file = memoryFile(m_clip);
            if (!file)
                return finish();
            m_offScreen = std::make_unique<QWidget>(); // never shown: nothing of this reaches the screen
            m_device = std::make_unique<playback::MediaDevice>();
            // The name only chooses the device by its extension; the clip is read from the memory file.
            m_device->open(QStringLiteral("warmup.wmv"), std::move(file));
            return true;
        }
        case 1:
            // As a press does: the picture at the clip's own size first, then at half of it.
            m_offScreen->resize(m_device->where().size() / 2);
            m_device->setDisplayWindow(m_offScreen.get());
            return true;
        case 2: {
            const QRect frame = m_device->where();
            m_device->put(QRect(0, 0, frame.width() / 2, frame.height() / 2));
            // A paint of the picture as the window's backing store would take it.
            QImage canvas(m_offScreen->size(), QImage::Format_RGB32);
            m_offScreen->render(&canvas);
            return finish();
        }
        default:
            return finish();
        }
    } catch (...) {
        // Nothing to report: the press that needs playback reports any failure itself.
        return finish();
    }
}

bool PlaybackWarmup::finish() noexcept {
    m_next = kDone;
    if (m_device)
        m_device->close();
    m_device.reset();
    m_offScreen.reset();
    return false;
}

void warmUpPlayback(std::span<const std::byte> clip) noexcept {
    PlaybackWarmup warmup(clip);
    while (warmup.step()) {
    }
}

namespace {

// Runs warmup's steps one per turn of the event loop, then ready.
void stepFromEventLoop(QWidget& window, std::shared_ptr<PlaybackWarmup> warmup, std::function<void()> ready) {
    QTimer::singleShot(0, &window, [&window, warmup = std::move(warmup), ready = std::move(ready)]() mutable {
        if (warmup && warmup->step())
            stepFromEventLoop(window, std::move(warmup), std::move(ready));
        else if (ready)
            ready();
    });
}

// The background warm-up, owned by the window so that the window's end waits for its thread; once the thread
// has ended (it says so through an eventfd, and is joined before anything else is done), the window's own
// warm-up steps run from the event loop.
class BackgroundWarmupOfWindow : public QObject {
public:
    BackgroundWarmupOfWindow(QWidget& window, std::span<const std::byte> clip, std::function<void()> ready)
        : QObject(&window), m_ended(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          m_warmup(clip, [fd = m_ended.get()] {
              const std::uint64_t one = 1;
              [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
          }) {
        auto thenTheWindow = [this, &window, clip, ready = std::move(ready)]() mutable {
            m_warmup.wait();
            stepFromEventLoop(window, clip.empty() ? nullptr : std::make_shared<PlaybackWarmup>(clip),
                              std::move(ready));
        };
        if (!m_ended) { // no descriptor for the eventfd: the window waits for the thread at once
            QTimer::singleShot(0, this, std::move(thenTheWindow));
            return;
        }
        auto* ended = new QSocketNotifier(m_ended.get(), QSocketNotifier::Read, this);
        connect(ended, &QSocketNotifier::activated, this,
                [ended, thenTheWindow = std::move(thenTheWindow)]() mutable {
                    ended->setEnabled(false);
                    thenTheWindow();
                });
    }

private:
    base::UniqueFd m_ended; // declared before the thread, so closed only once it has been joined
    BackgroundWarmup m_warmup;
};

} // namespace

namespace {

// Starts the background warm-up as the window's first paint begins: the libraries load on the second core
// while the window's text is drawn, which needs no library loaded meanwhile (loading them any earlier held
// up the plugins Qt loads at its start).
class StartAtFirstPaint : public QObject {
public:
    StartAtFirstPaint(QWidget& window, std::function<void()> ready)
        : QObject(&window), m_window(window), m_ready(std::move(ready)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            new BackgroundWarmupOfWindow(m_window, firstClip(), std::move(m_ready));
            deleteLater();
        }
        return false;
    }

private:
    QWidget& m_window;
    std::function<void()> m_ready;
};

} // namespace

void getReadyToPlay(QWidget& window, std::function<void()> ready) {
    new StartAtFirstPaint(window, std::move(ready));
}

} // namespace app
