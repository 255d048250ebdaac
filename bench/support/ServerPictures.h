#pragma once
// What the X server shows, watched from the server's side on an X connection of the watcher's own: each time
// the server reports that it has drawn into a watched window (the DAMAGE extension), the watcher notes when
// and reads the picture back from the server (GetImage) to tell what it shows. The program measured is not
// changed and takes no part, so "on screen" means one thing in every figure that uses it: the X server has
// the picture.
//
// When: the server's own time stamp of the report (milliseconds of CLOCK_MONOTONIC, which is the server's
// clock on Linux), put on the monotonicNanos() scale; the time the watcher received the report is kept
// beside it. A report whose stamp does not agree with that clock is timed on receipt.
//
// Threads: a thread of its own waits for the reports, so the measured program's event loop does not delay
// them; the other members may be called from any one thread. The destructor stops that thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QRect>

#include "base/UniqueFd.h"

struct xcb_connection_t;

namespace bench {

struct ServerPicture {
    long long ns = 0;         // when the server drew it (monotonicNanos() scale)
    long long receivedNs = 0; // when the watcher received the report
    std::uint32_t window = 0;
    QRect damaged;          // the bounding box of what was drawn, in the window's coordinates
    std::uint64_t hash = 0; // pictureHash() of the region read back; 0 when it could not be read
    bool uniform = false;   // every pixel of that region is the same colour (a cleared window)
};

class ServerPictureWatch {
public:
    // Watches window. Throws std::runtime_error when there is no X server or it has no DAMAGE extension.
    explicit ServerPictureWatch(std::uint32_t window);
    // Watches every window made a child of the root window from now on (a program's window that is not
    // known yet). Throws as above.
    ServerPictureWatch();
    ServerPictureWatch(const ServerPictureWatch&) = delete;
    ServerPictureWatch& operator=(const ServerPictureWatch&) = delete;
    ~ServerPictureWatch();

    // The region (window coordinates) read back and hashed from now on; an empty one: the whole window.
    void setRegion(QRect region);
    // Every picture reported since the last take, in order.
    std::vector<ServerPicture> take();

private:
    void start(std::uint32_t window, bool newWindows);
    void run();
    void watchWindow(std::uint32_t window);
    void record(std::uint32_t window, long long receivedNs, std::uint32_t stampMs, QRect damaged,
                QRect geometry);

    struct Disconnect {
        void operator()(xcb_connection_t* connection) const;
    };
    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
    std::uint8_t m_damageEvent = 0;
    base::UniqueFd m_stop; // an eventfd the destructor writes to end the thread
    std::mutex m_mutex;
    QRect m_region;
    std::vector<ServerPicture> m_pictures;
    std::thread m_thread;
};

} // namespace bench
