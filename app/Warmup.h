#pragma once
// Getting the first press ready before it comes. A press decodes and scales a clip through the media device;
// done for the first time in a run, that also sets up the decoder's and the scaler's tables and touches their
// code and Qt's picture paths for the first time, which made the first press of a run slower than the ones
// after it. The warm-up does that work once, on a clip in memory, right after the window's first paint.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <thread>

class QWidget;

namespace playback {
class MediaDevice;
}

namespace app {

// The warm-up below, in steps short enough to run one per turn of the event loop: opening the clip and
// decoding its first frame; the picture at the clip's size; the picture at half of it, painted off screen,
// and closing. The clip's bytes must outlive it.
class PlaybackWarmup {
public:
    explicit PlaybackWarmup(std::span<const std::byte> clip);
    PlaybackWarmup(const PlaybackWarmup&) = delete;
    PlaybackWarmup& operator=(const PlaybackWarmup&) = delete;
    ~PlaybackWarmup();

    // Does the next step; false once there is none left (after the last one, or a failure, which ends it).
    bool step() noexcept;

private:
    static constexpr int kDone = 3;
    bool finish() noexcept;

    std::span<const std::byte> m_clip;
    int m_next = 0;
    std::unique_ptr<QWidget> m_offScreen;
    std::unique_ptr<playback::MediaDevice> m_device;
};

// Opens clip (the bytes of a clip file) in a media device of its own from memory, decodes its first frame,
// scales it to half the clip's size (the size a press shows it at) into a video widget under a window that is
// never shown, paints that once off screen, and throws it all away. Writes no file, shows nothing, emits no
// notification; a failure is ignored (the press reports its own).
void warmUpPlayback(std::span<const std::byte> clip) noexcept;

// The part of getting ready that needs no widget, on a thread of its own: loads the video libraries, then
// opens clip in a frame source of its own from memory, decodes its first frame at half size and converts it
// to a picture (the decoder's and the scaler's tables, their code), throws it all away and calls done (on
// that thread, if given). Neither the libraries' loading nor the decoding holds up the event loop: a press
// that comes meanwhile waits only for what it needs that is still loading (the libraries load once,
// whoever asks first). Started as the window's first paint begins, not before: on two cores, loading the
// libraries beside Qt's own start (which loads its plugins meanwhile) delayed the first picture by 30 to
// 75 ms, while beside the first paint (drawing text, loading nothing) it costs the picture nothing.
// Threads: made and destroyed on one thread; the destructor waits for the work to end, so the program may
// close at any moment. Shows nothing, writes no file, keeps no descriptor; a failure (libraries missing, a
// clip that does not decode) is ignored: the press reports its own.
class BackgroundWarmup {
public:
    explicit BackgroundWarmup(std::span<const std::byte> clip, std::function<void()> done = {});
    BackgroundWarmup(const BackgroundWarmup&) = delete;
    BackgroundWarmup& operator=(const BackgroundWarmup&) = delete;
    ~BackgroundWarmup();

    // Waits until the work has ended. Does nothing once it has.
    void wait();

private:
    std::thread m_thread;
};

// What the program does as window is first painted, so that the window stays responsive: the background
// warm-up above with the first clip of the list, from the first Paint event on; then, once it has ended, the
// warm-up of the window's own paths (PlaybackWarmup) in separate turns of the event loop, then ready (if
// given). The thread is waited for when window is destroyed.
void getReadyToPlay(QWidget& window, std::function<void()> ready = {});

} // namespace app
