#pragma once
// Puts pictures on an X window of its own, from a thread of its own with a connection to the X server of
// its own, through memory shared with the server (MIT-SHM): a put is one request and no copy, so neither
// Qt's paint and backing store nor the UI thread stand between a decoded frame and the screen.
//
// The window is a child of a native window the caller gives (the video widget's), at its top-left corner,
// and covers it. The X server clips and stacks it with that window, so no stacking rules are needed here;
// an Expose of it is answered by the thread itself, which draws its last picture again.
//
// Pictures are put from the memory they carry (Picture::memory, attached to the server once per block);
// one without shareable memory is first copied into a block of its own. A picture is held until the X
// server reports the put done (a completion event, so no round trip per frame), so its memory is not
// written again meanwhile.
//
// Only with a local X server (descriptors pass over a Unix socket) with MIT-SHM 1.2 and a 24- or 32-bit
// TrueColor window whose pixels are Format_RGB32 in memory; connect() says whether it can be used.
//
// Threads: every member function is called on one thread (the UI thread). present() returns at once;
// attach(), resize() and detach() return once the thread has done them, and detach() (and the destructor)
// once the server has read every picture and the thread holds none. Owns the connection, the window, the
// thread and the pictures it holds.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <QRect>
#include <QSize>

#include "base/UniqueFd.h"
#include "playback/Picture.h"

struct xcb_connection_t;

namespace playback {

class XcbPresenter {
public:
    // A presenter on the X server Qt's xcb platform uses, or nullptr when pictures cannot go there this way.
    static std::unique_ptr<XcbPresenter> connect();
    ~XcbPresenter();
    XcbPresenter(const XcbPresenter&) = delete;
    XcbPresenter& operator=(const XcbPresenter&) = delete;

    // Makes the window, mapped, as a child of parent (an X window id) with size (device pixels); the window
    // made for another parent before goes first. False when parent's pixels are not RGB32 (nothing made).
    bool attach(std::uint32_t parent, QSize size);
    // Whether a window is there (attach() succeeded and neither detach() nor its parent's end followed).
    bool isAttached() const;
    // The window's size follows the video's.
    void resize(QSize size);
    // Shows picture (Format_RGB32, device pixels) at the window's top-left corner; only `changed` is put
    // when changedOnly (the picture follows the one presented before). Pending presents are merged.
    void present(const Picture& picture, bool changedOnly);
    // Returns once every picture presented so far has been put.
    void finish();
    // Destroys the window and lets go of every picture; returns once the server has read them all.
    void detach();

    // How many presents the thread has put since connect(), for the tests.
    std::uint64_t putsDone() const;

private:
    struct Server;
    struct Command {
        enum class Kind { Attach, Resize, Present, Finish, Detach } kind;
        std::uint32_t parent = 0;
        QSize size;
        Picture picture;
        bool changedOnly = false;
    };
    explicit XcbPresenter(std::unique_ptr<Server> server);

    void run();
    // Runs command on the thread and waits until it has.
    // Runs command on the thread and waits until it has.
    void perform(Command command);
    void wake();

    std::unique_ptr<Server> m_server; // the thread's only (after connect())
    base::UniqueFd m_wake;            // an eventfd that wakes the thread for a command
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<Command> m_commands;
    std::uint64_t m_commandsIssued = 0;
    std::uint64_t m_commandsDone = 0;
    bool m_attached = false;
    bool m_quit = false;
    std::uint64_t m_puts = 0;
    std::thread m_thread;
};

} // namespace playback
