#include "app/Warmup.h"

#include <exception>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "app/Application.h"
#include "catalogue/Catalogue.h"
#include "clips/ResourceDirectory.h"
#include "playback/MediaDevice.h"
#include "playback/Preload.h"
#include "playback/UniqueFd.h"

namespace app {
namespace {

// The bytes in an anonymous file, read from its start; empty when the system refuses one.
playback::UniqueFd memoryFile(std::span<const std::byte> bytes) {
    playback::UniqueFd file(::memfd_create("kt-warmup", MFD_CLOEXEC));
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

} // namespace

void warmUpPlayback(std::span<const std::byte> clip) noexcept {
    try {
        playback::UniqueFd file = memoryFile(clip);
        if (!file)
            return;
        QWidget offScreen; // never shown: nothing of this reaches the screen
        playback::MediaDevice device;
        // The name only chooses the device by its extension; the clip is read from the memory file.
        device.open(QStringLiteral("warmup.wmv"), std::move(file));
        const QRect frame = device.where();
        offScreen.resize(frame.size() / 2);
        device.setDisplayWindow(&offScreen);
        device.put(QRect(0, 0, frame.width() / 2, frame.height() / 2));
        // A paint of the picture as the window's backing store would take it.
        QImage canvas(offScreen.size(), QImage::Format_RGB32);
        offScreen.render(&canvas);
        device.close();
    } catch (...) {
        // Nothing to report: the press that needs playback reports any failure itself.
    }
}

void getReadyToPlay(QWidget& window, std::function<void()> ready) {
    afterFirstPaint(window, [&window, ready = std::move(ready)]() mutable {
        playback::preloadFFmpeg();
        // A turn of the event loop of its own, so that input waiting since the libraries began to load
        // comes first.
        QTimer::singleShot(0, &window, [ready = std::move(ready)] {
            if (const auto clip = clips::embeddedClips().find(catalogue::clipKey(catalogue::clipIndexOf(0))))
                warmUpPlayback(*clip);
            if (ready)
                ready();
        });
    });
}

} // namespace app
