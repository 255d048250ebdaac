/*
 * Follows drawing on an X server through DAMAGE reports and turns each one into a timed, hashed
 * picture. Both constructors go through start(), which connects, negotiates the extension, asks
 * for the reports and only then starts the thread. From there run() takes events off the
 * connection, and record() reads the pixels back and appends to m_pictures until take() empties
 * it. The mutex guards just the region and the picture list, which the thread shares with callers.
 * The connection is used by start() before the thread exists and by the thread alone afterwards.
 */
#include "bench/support/ServerPictures.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <poll.h>
#include <sys/eventfd.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QImage>

#include "base/MonotonicClock.h"
#include "bench/support/PictureHash.h"

namespace bench {
namespace {

// A stamp more than this far from the watcher's clock is not on CLOCK_MONOTONIC (or wrapped): the report is
// timed on receipt then.
constexpr long long kLargestStampGapMs = 1000;

// XCB hands out replies and errors as malloc'd blocks that the caller owns, so they are released
// with free, not delete.
template <typename Reply> struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// The server drew at stampMs (its milliseconds, 32 bits); the report came at receivedNs. Mid-millisecond,
// and never after the receipt.
long long serverNanos(std::uint32_t stampMs, long long receivedNs) {
    // Both sides are cut to 32 bits, so the subtraction stays right when the server's counter
    // wraps: stamp 4294967295 and receipt 1 give a gap of 2 ms.
    const auto receivedMs = static_cast<std::uint32_t>(receivedNs / 1'000'000);
    const auto gapMs = static_cast<std::int32_t>(receivedMs - stampMs);
    if (gapMs < 0 || gapMs > kLargestStampGapMs)
        return receivedNs;
    // Received at 5,000,300,000 ns with stamp 4998, the gap is 2 and the result 4,998,500,000.
    // With stamp 5000 the middle of the millisecond would be 5,000,500,000, later than the
    // receipt, so the receipt is returned.
    const long long drawn = (receivedNs / 1'000'000 - gapMs) * 1'000'000 + 500'000;
    return drawn < receivedNs ? drawn : receivedNs;
}

} // namespace

void ServerPictureWatch::Disconnect::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

ServerPictureWatch::ServerPictureWatch(std::uint32_t window) {
    start(window, false);
}

ServerPictureWatch::ServerPictureWatch() {
    start(0, true);
}

void ServerPictureWatch::start(std::uint32_t window, bool newWindows) {
    int screenNumber = 0;
    m_connection.reset(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(m_connection.get()))
        throw std::runtime_error("cannot connect to the X server");
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection.get(), &xcb_damage_id);
    if (!damage || !damage->present)
        throw std::runtime_error("the X server has no DAMAGE extension");
    // The server assigns extension event numbers at run time, so run() compares against this base
    // plus XCB_DAMAGE_NOTIFY.
    m_damageEvent = damage->first_event;
    // DAMAGE expects each client to negotiate a version before it makes any other request of the
    // extension.
    const ReplyPtr<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
        m_connection.get(), xcb_damage_query_version(m_connection.get(), 1, 1), nullptr));
    if (!version)
        throw std::runtime_error("the X server's DAMAGE extension does not answer");
    if (newWindows) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get()));
        // The root belongs to the screen that the display name selected; for screen 1 the iterator
        // advances once.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // The checked form waits for the server's verdict, so a refusal throws from the
        // constructor instead of turning up later as an event.
        const ReplyPtr<xcb_generic_error_t> error(xcb_request_check(
            m_connection.get(), xcb_change_window_attributes_checked(m_connection.get(), screens.data->root,
                                                                     XCB_CW_EVENT_MASK, &events)));
        if (error)
            throw std::runtime_error("cannot watch the root window");
    } else {
        watchWindow(window);
    }
    // watchWindow() only queues its request; unflushed, it could stay in the buffer while the
    // thread sleeps in poll().
    xcb_flush(m_connection.get());
    m_stop.reset(::eventfd(0, EFD_CLOEXEC));
    if (!m_stop)
        throw std::runtime_error("no eventfd for the picture watch");
    // Started last, because run() uses the connection, the event base and the eventfd at once.
    m_thread = std::thread([this] { run(); });
}

ServerPictureWatch::~ServerPictureWatch() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stop.get(), &one, sizeof one);
        // The join must finish before the members are destroyed, since the thread may still be
        // reading a picture or storing one.
        m_thread.join();
    }
}

void ServerPictureWatch::setRegion(QRect region) {
    const std::lock_guard lock(m_mutex);
    m_region = region;
}

std::vector<ServerPicture> ServerPictureWatch::take() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_pictures, {});
}

// The damage object's id need not be kept: each report carries it, and the object goes when the
// connection closes.
void ServerPictureWatch::watchWindow(std::uint32_t window) {
    // Reported once whenever the window goes from undrawn to drawn; run() marks it undrawn again each time.
    xcb_damage_create(m_connection.get(), xcb_generate_id(m_connection.get()), window,
                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
}

void ServerPictureWatch::run() {
    xcb_connection_t* connection = m_connection.get();
    pollfd waits[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {m_stop.get(), POLLIN, 0}};
    for (;;) {
        // The queue is drained before each poll(), because waiting for a reply in record() can
        // move events from the socket into XCB's own queue, where poll() cannot see them. Errors
        // of unchecked requests also arrive here, with type 0, and are just freed.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const long long received = base::monotonicNanos();
            // The top bit only marks events sent by another client through SendEvent.
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                // Marked undrawn before the pixels are read: a drawing that lands in between
                // causes a new report, whereas with the order reversed it would go unreported.
                xcb_damage_subtract(connection, notify->damage, XCB_NONE, XCB_NONE);
                record(notify->drawable, received, notify->timestamp,
                       QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height),
                       QRect(0, 0, notify->geometry.width, notify->geometry.height));
            } else if (type == XCB_CREATE_NOTIFY) {
                watchWindow(reinterpret_cast<const xcb_create_notify_event_t*>(event)->window);
                xcb_flush(connection);
            }
            std::free(event);
        }
        // A broken connection yields no more events but keeps its descriptor ready, so without
        // this return the loop would spin.
        if (xcb_connection_has_error(connection))
            return;
        if (::poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents & POLLIN)
            return;
    }
}

void ServerPictureWatch::record(std::uint32_t window, long long receivedNs, std::uint32_t stampMs,
                                QRect damaged, QRect geometry) {
    ServerPicture picture{serverNanos(stampMs, receivedNs), receivedNs, window, damaged};
    QRect region;
    {
        // Copied under a short lock, so setRegion() and take() do not wait for the round trip to
        // the server.
        const std::lock_guard lock(m_mutex);
        region = m_region;
    }
    // GetImage fails for an area reaching outside the window, hence the clipping: a region at
    // (100, 0) of 200x50 in a 250x40 window becomes 150x40 at the same origin.
    region = (region.isEmpty() ? geometry : region) & geometry;
    if (!region.isEmpty()) {
        xcb_connection_t* connection = m_connection.get();
        const ReplyPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                          static_cast<std::int16_t>(region.x()), static_cast<std::int16_t>(region.y()),
                          static_cast<std::uint16_t>(region.width()),
                          static_cast<std::uint16_t>(region.height()), ~0U),
            nullptr));
        const int bytes = image ? xcb_get_image_data_length(image.get()) : 0;
        // Only tightly packed pixels of four bytes are understood, e.g. 24000 bytes for 150x40.
        // Otherwise the picture is still recorded, with hash 0 and uniform false.
        if (image && image->depth >= 24 && bytes == region.width() * region.height() * 4) {
            // The QImage wraps the reply's memory without copying it, so image has to outlive
            // pixels.
            const QImage pixels(xcb_get_image_data(image.get()), region.width(), region.height(),
                                region.width() * 4, QImage::Format_RGB32);
            picture.hash = pictureHash(pixels, pixels.rect());
            const auto* first = reinterpret_cast<const std::uint32_t*>(pixels.constBits());
            picture.uniform = true;
            // The mask drops the top byte, which carries no colour in RGB32; the loop ends at the
            // first differing pixel.
            for (int i = 0; i < region.width() * region.height() && picture.uniform; ++i)
                picture.uniform = ((first[i] ^ first[0]) & 0x00ffffffU) == 0;
        }
    }
    const std::lock_guard lock(m_mutex);
    m_pictures.push_back(picture);
}

} // namespace bench
