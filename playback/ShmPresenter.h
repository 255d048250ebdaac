#pragma once
// Puts pictures straight onto an X window through memory shared with the X server, past Qt's backing store.
//
// Why: a frame drawn the usual way is painted into the window's backing store (a copy), and the backing
// store then waits for the X server to finish with its last picture before every paint (a round trip) and
// sends the region: most of the UI thread's time during a play. Here a frame costs one request: a picture
// that carries memory the server can map (Picture::memory) is put from that memory and held until the server
// has read it; any other picture is first copied into one of two shared buffers. The round trip that tells
// when the server has read a put is sent after the request and only waited for when the memory is wanted
// again, by when it has long arrived.
//
// Only on the xcb platform, with an X server on this machine (a local socket) that has MIT-SHM 1.2 (buffers
// passed as file descriptors), and a 24- or 32-bit TrueColor window whose pixels are Format_RGB32 in
// memory; create() says whether it can be used.
// Everything runs on the UI thread, on Qt's own X connection, so the requests stay in order with the
// backing store's.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRegion>

#include "playback/Picture.h"
#include "playback/SharedMemory.h"

struct xcb_connection_t;

namespace playback {

class ShmPresenter {
public:
    // nullptr when pictures cannot go to the X server this way (another platform, a remote X server, no
    // MIT-SHM 1.2).
    static std::unique_ptr<ShmPresenter> create();
    ~ShmPresenter();
    ShmPresenter(const ShmPresenter&) = delete;
    ShmPresenter& operator=(const ShmPresenter&) = delete;

    // Whether put() can send pictures of size (device pixels) to the X window `window` now.
    bool isReadyFor(std::uint32_t window, QSize size) const;
    // Gets ready for pictures of size on window: checks that the window's pixels are RGB32 and makes the two
    // shared buffers of that size, with their pages mapped (round trips to the X server and a few ms: best
    // done while nothing waits for a picture). False when it cannot; asked again for the same window and
    // size after a failure, it fails at once.
    bool prepare(std::uint32_t window, QSize size);

    // Puts picture (Format_RGB32, device pixels) on the X window `window` with its top-left at `at`, drawing
    // only inside clip (both in the window's device pixels). False, with nothing sent, unless isReadyFor()
    // the window and the picture's size.
    // A picture with shared memory is put from that memory, attached to the server the first time, and a
    // copy of the picture is kept until the server has read it, so that its memory is not written meanwhile.
    bool put(std::uint32_t window, QPoint at, const QRegion& clip, const Picture& picture);

    // How many pictures put from their own memory are still held (the server may not have read them).
    int picturesHeld() const { return static_cast<int>(m_held.size()); }

private:
    struct Buffer;
    explicit ShmPresenter(xcb_connection_t* x);

    bool suits(std::uint32_t window);
    // The server's segment for memory, attaching it first if need be; 0 when it cannot be attached.
    std::uint32_t segmentFor(const std::shared_ptr<const SharedMemory>& memory);
    // Lets go of the held pictures the server has read, and waits for the oldest while too many are held.
    void releaseReadPictures();

    xcb_connection_t* m_x;    // Qt's
    std::uint8_t m_depth = 0; // of m_checkedWindow
    std::unique_ptr<Buffer> m_buffers[2];
    int m_next = 0;
    std::uint32_t m_checkedWindow = 0; // the last window found to take RGB32 pictures
    std::uint32_t m_refusedWindow = 0; // the last window and size prepare() failed for
    QSize m_refusedSize;
    std::uint32_t m_gcWindow = 0; // the window m_gc was made for
    std::uint32_t m_gc = 0;
    QRegion m_clip; // the clip rectangles m_gc has

    struct Attached {
        std::weak_ptr<const SharedMemory> memory;
        std::uint32_t segment; // 0: the server refused it
    };
    std::vector<Attached> m_attached;
    struct Held {
        Picture picture;
        unsigned int sync; // the sequence number of a round trip sent right after its put
    };
    std::deque<Held> m_held;
};

} // namespace playback
