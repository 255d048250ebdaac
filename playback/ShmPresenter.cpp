#include "playback/ShmPresenter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply: whether a round trip has come back, without waiting

#include <QGuiApplication>
#include <QtEndian>

#include "base/FreeWith.h"

namespace playback {
namespace {

// xcb's replies and errors are malloc'ed and freed by the caller.
template <class Reply> using XReply = std::unique_ptr<Reply, base::FreeWith<&::free>>;

// Pictures held for the server at most: a few frames' worth, which it reads long before.
constexpr int kMaxHeld = 3;

constexpr std::uint32_t kRedMask = 0xff0000;
constexpr std::uint32_t kGreenMask = 0x00ff00;
constexpr std::uint32_t kBlueMask = 0x0000ff;

xcb_connection_t* qtConnection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether the X server runs on this machine: descriptors pass only over a local socket (over TCP, sending
// one would break Qt's connection).
bool connectedLocally(xcb_connection_t* x) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(x), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX;
}

// The visual with this id among the screens' allowed depths, or nullptr.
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

// Whether a ZPixmap of this depth stores a pixel in 32 bits, as Format_RGB32 does.
bool pixelsAre32Bits(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32;
    return false;
}

} // namespace

namespace {

// Attaches memory to the server read-only: its segment, or 0 when the memory has no descriptor or the server
// refuses it (a round trip).
std::uint32_t attachToServer(xcb_connection_t* x, const SharedMemory& memory) {
    const int fd = memory.fd() >= 0 ? fcntl(memory.fd(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        return 0;
    const std::uint32_t segment = xcb_generate_id(x);
    // xcb closes the descriptor once it has been sent.
    const xcb_void_cookie_t attached = xcb_shm_attach_fd_checked(x, segment, fd, 1);
    if (XReply<xcb_generic_error_t> error{xcb_request_check(x, attached)})
        return 0;
    return segment;
}

} // namespace

// A picture's worth of memory shared with the X server, and whether a put from it may still be read.
struct ShmPresenter::Buffer {
    xcb_connection_t* x = nullptr;
    std::uint32_t segment = 0;
    std::shared_ptr<SharedMemory> memory;
    QSize size;
    bool putPending = false;
    xcb_get_input_focus_cookie_t sync{}; // a round trip sent right after the last put

    ~Buffer() {
        if (putPending)
            xcb_discard_reply(x, sync.sequence);
        if (segment)
            xcb_shm_detach(x, segment); // the server lets go of the memory after any put before this
    }

    // Made with the picture's size, or nullptr when memory cannot be had or the server refuses it.
    static std::unique_ptr<Buffer> create(xcb_connection_t* x, QSize size) {
        auto buffer = std::make_unique<Buffer>();
        buffer->x = x;
        buffer->size = size;
        buffer->memory = SharedMemory::create(static_cast<std::size_t>(size.width()) *
                                              static_cast<std::size_t>(size.height()) * 4);
        if (!buffer->memory)
            return nullptr;
        // Its pages, mapped now rather than by a frame's copy.
        std::memset(buffer->memory->data(), 0, buffer->memory->size());
        buffer->segment = attachToServer(x, *buffer->memory);
        return buffer->segment ? std::move(buffer) : nullptr;
    }

    // Returns once the server has read the last picture put from this buffer.
    void waitUntilRead() {
        if (!putPending)
            return;
        putPending = false;
        XReply<xcb_get_input_focus_reply_t> reply{xcb_get_input_focus_reply(x, sync, nullptr)};
    }
};

ShmPresenter::ShmPresenter(xcb_connection_t* x) : m_x(x) {}

ShmPresenter::~ShmPresenter() {
    // The pictures held go back to their pool only once the server has read them.
    if (!m_held.empty())
        std::free(xcb_wait_for_reply(m_x, m_held.back().sync, nullptr));
    for (const Held& held : m_held)
        xcb_discard_reply(m_x, held.sync);
    m_held.clear();
    for (const Attached& attached : m_attached)
        if (attached.segment)
            xcb_shm_detach(m_x, attached.segment);
    for (auto& buffer : m_buffers)
        buffer.reset();
    if (m_gc)
        xcb_free_gc(m_x, m_gc);
    xcb_flush(m_x);
}

std::unique_ptr<ShmPresenter> ShmPresenter::create() {
    xcb_connection_t* x = qtConnection();
    if (!x || xcb_connection_has_error(x) || !connectedLocally(x))
        return nullptr;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x, &xcb_shm_id);
    if (!extension || !extension->present)
        return nullptr;
    XReply<xcb_shm_query_version_reply_t> version{
        xcb_shm_query_version_reply(x, xcb_shm_query_version(x), nullptr)};
    // 1.2 passes the memory as a descriptor, so no System V segment can outlive the program.
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 2))
        return nullptr;
    return std::unique_ptr<ShmPresenter>(new ShmPresenter(x));
}

bool ShmPresenter::suits(std::uint32_t window) {
    if (window == m_checkedWindow)
        return true;
    xcb_connection_t* x = m_x;
    const auto attributesCookie = xcb_get_window_attributes(x, window);
    const auto geometryCookie = xcb_get_geometry(x, window);
    XReply<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(x, attributesCookie, nullptr)};
    XReply<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(x, geometryCookie, nullptr)};
    if (!attributes || !geometry)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(x);
    const xcb_visualtype_t* visual = findVisual(setup, attributes->visual);
    const std::uint8_t byteOrder =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    const bool rgb32 = visual && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       visual->red_mask == kRedMask && visual->green_mask == kGreenMask &&
                       visual->blue_mask == kBlueMask && (geometry->depth == 24 || geometry->depth == 32) &&
                       pixelsAre32Bits(setup, geometry->depth) && setup->image_byte_order == byteOrder;
    if (!rgb32)
        return false;
    m_checkedWindow = window;
    m_depth = geometry->depth;
    return true;
}

bool ShmPresenter::isReadyFor(std::uint32_t window, QSize size) const {
    return window == m_checkedWindow && m_buffers[0] && m_buffers[0]->size == size && m_buffers[1] &&
           m_buffers[1]->size == size;
}

bool ShmPresenter::prepare(std::uint32_t window, QSize size) {
    if (isReadyFor(window, size))
        return true;
    if (window == m_refusedWindow && size == m_refusedSize)
        return false; // asked again for what failed: no more round trips for it
    bool ready = !size.isEmpty() && suits(window);
    for (auto& buffer : m_buffers) {
        if (!ready || (buffer && buffer->size == size))
            continue;
        buffer.reset();
        buffer = Buffer::create(m_x, size);
        ready = buffer != nullptr;
    }
    if (!ready) {
        m_refusedWindow = window;
        m_refusedSize = size;
    }
    return ready;
}

bool ShmPresenter::put(std::uint32_t window, QPoint at, const QRegion& clip, const Picture& shown) {
    const QImage& picture = shown.image;
    if (picture.isNull() || picture.format() != QImage::Format_RGB32 || clip.isEmpty() ||
        !isReadyFor(window, picture.size()))
        return false;
    xcb_connection_t* x = m_x;
    const auto width = static_cast<std::uint16_t>(picture.width());
    const auto height = static_cast<std::uint16_t>(picture.height());

    // From the picture's own memory when the server can map it, else from a copy in a buffer of ours.
    const std::shared_ptr<const SharedMemory>& memory = shown.memory;
    std::uint32_t segment = 0;
    auto rowPixels = static_cast<std::uint16_t>(picture.width());
    Buffer* buffer = nullptr;
    if (memory && picture.bytesPerLine() % 4 == 0 &&
        memory->data() == static_cast<const void*>(picture.constBits()) &&
        static_cast<std::size_t>(picture.bytesPerLine()) * picture.height() <= memory->size())
        segment = segmentFor(memory);
    if (segment) {
        rowPixels = static_cast<std::uint16_t>(picture.bytesPerLine() / 4);
    } else {
        buffer = m_buffers[m_next].get();
        m_next = 1 - m_next;
        buffer->waitUntilRead();
        const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 4;
        auto* rows = static_cast<unsigned char*>(buffer->memory->data());
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(rows + rowBytes * static_cast<std::size_t>(y), picture.constScanLine(y), rowBytes);
        segment = buffer->segment;
    }

    if (m_gcWindow != window) {
        if (m_gc)
            xcb_free_gc(x, m_gc);
        m_gc = xcb_generate_id(x);
        const std::uint32_t noExposures = 0; // a put never needs them
        xcb_create_gc(x, m_gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        m_gcWindow = window;
        m_clip = QRegion();
    }
    if (clip != m_clip) {
        std::vector<xcb_rectangle_t> rectangles;
        for (const QRect& rect : clip)
            rectangles.push_back({static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
                                  static_cast<std::uint16_t>(rect.width()),
                                  static_cast<std::uint16_t>(rect.height())});
        xcb_set_clip_rectangles(x, XCB_CLIP_ORDERING_UNSORTED, m_gc, 0, 0,
                                static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
        m_clip = clip;
    }
    xcb_shm_put_image(x, window, m_gc, rowPixels, height, 0, 0, width, height,
                      static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()), m_depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    const xcb_get_input_focus_cookie_t sync = xcb_get_input_focus(x);
    if (buffer) {
        buffer->sync = sync;
        buffer->putPending = true;
    } else {
        m_held.push_back({shown, sync.sequence});
    }
    xcb_flush(x);
    releaseReadPictures();
    return true;
}

std::uint32_t ShmPresenter::segmentFor(const std::shared_ptr<const SharedMemory>& memory) {
    // Memory the pool has let go of is let go of on the server too.
    std::erase_if(m_attached, [this](const Attached& attached) {
        if (!attached.memory.expired())
            return false;
        if (attached.segment)
            xcb_shm_detach(m_x, attached.segment);
        return true;
    });
    for (const Attached& attached : m_attached)
        if (attached.memory.lock() == memory)
            return attached.segment;
    const std::uint32_t segment = attachToServer(m_x, *memory);
    m_attached.push_back({memory, segment}); // a refusal is remembered too: no round trip every frame
    return segment;
}

void ShmPresenter::releaseReadPictures() {
    while (!m_held.empty()) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(m_x, m_held.front().sync, &reply, &error))
            break;
        std::free(reply);
        std::free(error);
        m_held.pop_front();
    }
    while (static_cast<int>(m_held.size()) > kMaxHeld) {
        std::free(xcb_wait_for_reply(m_x, m_held.front().sync, nullptr));
        m_held.pop_front();
    }
}

} // namespace playback
