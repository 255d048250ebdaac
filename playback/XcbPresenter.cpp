#include "playback/XcbPresenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QSysInfo>

#include "base/FreeWith.h"
#include "playback/SharedMemory.h"

namespace playback {
namespace {

// xcb's replies and errors are malloc'ed and freed by the caller.
template <class Reply> using XReply = std::unique_ptr<Reply, base::FreeWith<&::free>>;

// Pictures the server may still be reading at most; past this the thread waits for it (a round trip).
constexpr std::size_t kMaxHeld = 6;

constexpr std::uint32_t kRedMask = 0xff0000;
constexpr std::uint32_t kGreenMask = 0x00ff00;
constexpr std::uint32_t kBlueMask = 0x0000ff;

// Whether sequence number a comes at or before b, across wrap-around.
bool notAfter(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) <= 0;
}

// Descriptors pass only over a local socket.
bool connectedLocally(xcb_connection_t* x) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(x), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX;
}

const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id)
                    return visuals.data;
    return nullptr;
}

bool pixelsAre32Bits(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32;
    return false;
}

xcb_rectangle_t toX(const QRect& rect) {
    return {static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
            static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height())};
}

} // namespace

// What the thread keeps of the X server: its connection and everything made on it.
struct XcbPresenter::Server {
    xcb_connection_t* x = nullptr;
    std::uint8_t completionEvent = 0;
    std::uint32_t window = 0;
    QSize size;
    std::uint8_t depth = 0;
    std::uint32_t gc = 0;
    Picture last; // the picture the window shows, drawn again on Expose
    struct Attached {
        std::weak_ptr<const SharedMemory> memory;
        std::uint32_t segment; // 0: the server refused it
    };
    std::vector<Attached> attached;
    struct Held {
        Picture picture;
        std::uint32_t sequence; // of its put
    };
    std::deque<Held> held;
    std::uint64_t puts = 0;

    ~Server() {
        for (const Attached& block : attached)
            if (block.segment)
                xcb_shm_detach(x, block.segment);
        if (gc)
            xcb_free_gc(x, gc);
        xcb_disconnect(x);
    }

    bool suits(std::uint32_t parent) {
        const auto attributesCookie = xcb_get_window_attributes(x, parent);
        const auto geometryCookie = xcb_get_geometry(x, parent);
        XReply<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(x, attributesCookie, nullptr)};
        XReply<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(x, geometryCookie, nullptr)};
        if (!attributes || !geometry)
            return false;
        const xcb_setup_t* setup = xcb_get_setup(x);
        const xcb_visualtype_t* visual = findVisual(setup, attributes->visual);
        const std::uint8_t byteOrder = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                                     : XCB_IMAGE_ORDER_MSB_FIRST;
        depth = geometry->depth;
        return visual && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == kRedMask &&
               visual->green_mask == kGreenMask && visual->blue_mask == kBlueMask &&
               (depth == 24 || depth == 32) && pixelsAre32Bits(setup, depth) &&
               setup->image_byte_order == byteOrder;
    }

    void attach(std::uint32_t parent, QSize windowSize) {
        destroyWindow();
        if (!parent || !suits(parent))
            return;
        window = xcb_generate_id(x);
        size = windowSize;
        // No background: an Expose leaves the old pixels until the picture is put again, so it never flashes.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE,
                                        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(x, XCB_COPY_FROM_PARENT, window, parent, 0, 0,
                          static_cast<std::uint16_t>(std::max(1, size.width())),
                          static_cast<std::uint16_t>(std::max(1, size.height())), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        // Clicks go through to the video widget's window and on to the display window, as with Qt's.
        xcb_shape_rectangles(x, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                             0, nullptr);
        if (!gc) {
            gc = xcb_generate_id(x);
            const std::uint32_t gcValues[] = {0 /* black */, 0 /* no exposures */};
            xcb_create_gc(x, gc, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
        }
        xcb_map_window(x, window);
    }

    void destroyWindow() {
        if (window)
            xcb_destroy_window(x, window);
        window = 0;
        last = {};
    }

    // Waits until the server has done every request sent, and lets go of every picture held.
    void sync() {
        XReply<xcb_get_input_focus_reply_t> reply{
            xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)};
        held.clear();
    }

    void release(std::uint32_t upTo) {
        while (!held.empty() && notAfter(held.front().sequence, upTo))
            held.pop_front();
    }

    std::uint32_t segmentFor(const std::shared_ptr<const SharedMemory>& memory) {
        for (const Attached& block : attached)
            if (block.memory.lock() == memory)
                return block.segment;
        // Blocks the pictures' pool let go of are let go of on the server too.
        std::erase_if(attached, [this](const Attached& block) {
            if (!block.memory.expired())
                return false;
            if (block.segment)
                xcb_shm_detach(x, block.segment);
            return true;
        });
        std::uint32_t segment = 0;
        const int fd = memory->fd() >= 0 ? fcntl(memory->fd(), F_DUPFD_CLOEXEC, 0) : -1;
        if (fd >= 0) {
            segment = xcb_generate_id(x);
            // xcb closes the descriptor once it has been sent; once per block, so a round trip is fine.
            if (XReply<xcb_generic_error_t> error{
                    xcb_request_check(x, xcb_shm_attach_fd_checked(x, segment, fd, 1))})
                segment = 0;
        }
        attached.push_back({memory, segment}); // a refusal is remembered too
        return segment;
    }

    // The picture in memory the server can read: its own, else a copy in a block of its own.
    static Picture shareable(const Picture& picture) {
        const QImage& image = picture.image;
        const std::size_t bytes = static_cast<std::size_t>(image.bytesPerLine()) * image.height();
        const auto* bits = image.constBits();
        if (picture.memory && picture.memory->fd() >= 0 && image.bytesPerLine() % 4 == 0) {
            const auto* begin = static_cast<const uchar*>(picture.memory->data());
            if (bits >= begin && bits + bytes <= begin + picture.memory->size())
                return picture;
        }
        std::shared_ptr<SharedMemory> memory = SharedMemory::create(bytes);
        if (!memory || memory->fd() < 0)
            return {};
        std::memcpy(memory->data(), bits, bytes);
        Picture copy(QImage(static_cast<uchar*>(memory->data()), image.width(), image.height(),
                            image.bytesPerLine(), QImage::Format_RGB32),
                     memory);
        copy.image.setDevicePixelRatio(image.devicePixelRatio());
        return copy;
    }

    // Puts area of picture (device pixels) at the same place in the window.
    void put(const Picture& picture, QRect area) {
        area &= picture.image.rect() & QRect(QPoint(0, 0), size);
        if (!window || area.isEmpty() || picture.image.format() != QImage::Format_RGB32)
            return;
        const std::uint32_t segment = segmentFor(picture.memory);
        if (!segment)
            return;
        const QImage& image = picture.image;
        const auto offset = static_cast<std::uint32_t>(
            image.constBits() - static_cast<const uchar*>(picture.memory->data()));
        const xcb_rectangle_t to = toX(area);
        const xcb_void_cookie_t put = xcb_shm_put_image(
            x, window, gc, static_cast<std::uint16_t>(image.bytesPerLine() / 4),
            static_cast<std::uint16_t>(image.height()), to.x, to.y, to.width, to.height, to.x, to.y, depth,
            XCB_IMAGE_FORMAT_Z_PIXMAP, 1 /* a completion event when read */, segment, offset);
        held.push_back({picture, put.sequence});
        ++puts;
        if (held.size() > kMaxHeld)
            sync();
    }

    // The whole window again: the picture, and black where it does not reach.
    void redraw() {
        if (!window)
            return;
        QRegion uncovered(QRect(QPoint(0, 0), size));
        if (!last.isNull()) {
            put(last, last.image.rect());
            uncovered -= last.image.rect();
        }
        std::vector<xcb_rectangle_t> black;
        for (const QRect& rect : uncovered)
            black.push_back(toX(rect));
        if (!black.empty())
            xcb_poly_fill_rectangle(x, window, gc, static_cast<std::uint32_t>(black.size()), black.data());
    }

    void present(const Picture& picture, bool changedOnly) {
        if (!window)
            return;
        const Picture shared = shareable(picture);
        if (shared.isNull())
            return;
        const bool sameSize = !last.isNull() && last.image.size() == shared.image.size();
        last = shared;
        if (changedOnly && sameSize)
            put(last, picture.changed);
        else
            redraw();
    }

    void handleEvents() {
        while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(x)}) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == 0) { // an error: a put that failed gets no completion
                release(reinterpret_cast<xcb_generic_error_t*>(event.get())->full_sequence);
            } else if (completionEvent && type == completionEvent) {
                release(event->full_sequence);
            } else if (type == XCB_EXPOSE) {
                const auto* expose = reinterpret_cast<xcb_expose_event_t*>(event.get());
                if (expose->window == window && expose->count == 0)
                    redraw();
            } else if (type == XCB_DESTROY_NOTIFY) {
                // Its parent went, and it with it.
                if (reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == window) {
                    window = 0;
                    last = {};
                }
            }
        }
    }
};

std::unique_ptr<XcbPresenter> XcbPresenter::connect() {
    auto server = std::make_unique<Server>();
    server->x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(server->x) || !connectedLocally(server->x))
        return nullptr;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(server->x, &xcb_shm_id);
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(server->x, &xcb_shape_id);
    if (!shm || !shm->present || !shape || !shape->present)
        return nullptr;
    XReply<xcb_shm_query_version_reply_t> version{
        xcb_shm_query_version_reply(server->x, xcb_shm_query_version(server->x), nullptr)};
    // 1.2 passes memory as a descriptor, so no System V segment can outlive the program.
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 2))
        return nullptr;
    server->completionEvent = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
    base::UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake)
        return nullptr;
    std::unique_ptr<XcbPresenter> presenter(new XcbPresenter(std::move(server)));
    presenter->m_wake = std::move(wake);
    presenter->m_thread = std::thread([raw = presenter.get()] { raw->run(); });
    return presenter;
}

XcbPresenter::XcbPresenter(std::unique_ptr<Server> server) : m_server(std::move(server)) {}

XcbPresenter::~XcbPresenter() {
    if (m_thread.joinable()) {
        detach();
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        wake();
        m_thread.join();
    }
}

void XcbPresenter::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake.get(), &one, sizeof one);
}

void XcbPresenter::perform(Command command) {
    std::unique_lock lock(m_mutex);
    m_commands.push_back(std::move(command));
    const std::uint64_t issued = ++m_commandsIssued;
    lock.unlock();
    wake();
    lock.lock();
    m_done.wait(lock, [&] { return m_commandsDone >= issued; });
}

bool XcbPresenter::attach(std::uint32_t parent, QSize size) {
    perform({Command::Kind::Attach, parent, size, {}, false});
    return isAttached();
}

bool XcbPresenter::isAttached() const {
    const std::lock_guard lock(m_mutex);
    return m_attached;
}

void XcbPresenter::resize(QSize size) {
    perform({Command::Kind::Resize, 0, size, {}, false});
}

void XcbPresenter::finish() {
    perform({Command::Kind::Finish, 0, {}, {}, false});
}

void XcbPresenter::detach() {
    perform({Command::Kind::Detach, 0, {}, {}, false});
}

void XcbPresenter::present(const Picture& picture, bool changedOnly) {
    {
        const std::lock_guard lock(m_mutex);
        // A picture not yet put gives way to this one; what changed since the one put is both boxes.
        if (!m_commands.empty() && m_commands.back().kind == Command::Kind::Present) {
            Command& pending = m_commands.back();
            const QRect changed = pending.picture.changed | picture.changed;
            pending.changedOnly = pending.changedOnly && changedOnly;
            pending.picture = picture;
            pending.picture.changed = changed;
            return;
        }
        m_commands.push_back({Command::Kind::Present, 0, {}, picture, changedOnly});
        ++m_commandsIssued;
    }
    wake();
}

std::uint64_t XcbPresenter::putsDone() const {
    const std::lock_guard lock(m_mutex);
    return m_puts;
}

void XcbPresenter::run() {
    Server& server = *m_server;
    pollfd watched[2] = {{xcb_get_file_descriptor(server.x), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
    for (;;) {
        server.handleEvents();
        std::deque<Command> commands;
        bool quit = false;
        {
            const std::lock_guard lock(m_mutex);
            commands.swap(m_commands);
            quit = m_quit;
        }
        for (Command& command : commands) {
            switch (command.kind) {
            case Command::Kind::Attach:
                server.attach(command.parent, command.size);
                break;
            case Command::Kind::Resize:
                if (server.window && command.size != server.size) {
                    server.size = command.size;
                    const std::uint32_t values[] = {static_cast<std::uint32_t>(std::max(1, command.size.width())),
                                                    static_cast<std::uint32_t>(std::max(1, command.size.height()))};
                    xcb_configure_window(server.x, server.window,
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
                }
                break;
            case Command::Kind::Present:
                server.present(command.picture, command.changedOnly);
                break;
            case Command::Kind::Finish:
                break; // the presents before it are done
            case Command::Kind::Detach:
                server.destroyWindow();
                server.sync();
                break;
            }
            command.picture = {}; // released here, before the caller hears it is done
        }
        xcb_flush(server.x);
        if (xcb_connection_has_error(server.x)) {
            // The server is gone: nothing is drawn from now on, and nothing more will be read.
            server.window = 0;
            server.held.clear();
            server.last = {};
            watched[0].fd = -1;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_commandsDone += commands.size();
            m_attached = server.window != 0;
            m_puts = server.puts;
        }
        m_done.notify_all();
        if (quit)
            return;
        // Events read while waiting for a reply are already in xcb's queue, not on the socket.
        server.handleEvents();
        poll(watched, 2, -1);
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake.get(), &count, sizeof count);
    }
}

} // namespace playback
