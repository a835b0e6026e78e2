#include "AurenAudio/Screen/X11/X11ScreenGrabber.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>


#include "AurenAudio/Screen/X11/X11OwnWindows.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

namespace {

constexpr const char* unreadable = "The screen could not be read.";

bool thirtyTwoBitPixels(const X11Connection& connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == connection.screen().root_depth) return formats.data->bits_per_pixel == 32;
    }
    return false;
}

}  // namespace

X11ScreenGrabber::X11ScreenGrabber(ScreenRect area)
    : connection_(X11Connection::open()),
      area_(area),
      width_(static_cast<std::int64_t>(area.width)),
      height_(static_cast<std::int64_t>(area.height)) {
    if (!connection_ || !thirtyTwoBitPixels(*connection_) || width_ < 1 || height_ < 1) {
        throw AurenError::unavailable("No display is available to capture.");
    }
    attachSharedMemory();
}

X11ScreenGrabber::~X11ScreenGrabber() { detachSharedMemory(); }

void X11ScreenGrabber::attachSharedMemory() {
    xcb_connection_t* c = connection_->get();
    const auto* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0) return;
    const auto version = x11Reply(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!version) return;
    const int id = ::shmget(IPC_PRIVATE, static_cast<std::size_t>(width_ * height_ * 4), IPC_CREAT | 0600);
    if (id < 0) return;
    void* memory = ::shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return;
    }
    const std::uint32_t segment = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(id), 0));
    // The segment goes away with its last attachment, whatever happens next.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        ::shmdt(memory);
        return;
    }
    segment_ = segment;
    memory_ = memory;
}

void X11ScreenGrabber::detachSharedMemory() {
    if (segment_ == 0) return;
    xcb_shm_detach(connection_->get(), segment_);
    xcb_flush(connection_->get());
    ::shmdt(memory_);
    segment_ = 0;
    memory_ = nullptr;
}

ScreenImage X11ScreenGrabber::grab() {
    xcb_connection_t* c = connection_->get();
    const auto x = static_cast<std::int16_t>(area_.x);
    const auto y = static_cast<std::int16_t>(area_.y);
    const auto width = static_cast<std::uint16_t>(width_);
    const auto height = static_cast<std::uint16_t>(height_);
    const std::size_t size = static_cast<std::size_t>(width_ * height_ * 4);
    ScreenImage image{width_, height_, {}};

    xcb_generic_error_t* error = nullptr;
    if (segment_ != 0) {
        const auto reply = x11Reply(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, connection_->root(), x, y, width, height, ~0U, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
            &error));
        std::free(error);
        if (!reply || reply->size < size) throw AurenError::unavailable(unreadable);
        const auto* pixels = static_cast<const std::uint8_t*>(memory_);
        image.bgra.assign(pixels, pixels + size);
    } else {
        const auto reply = x11Reply(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), x, y, width, height, ~0U), &error));
        std::free(error);
        if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < size) {
            throw AurenError::unavailable(unreadable);
        }
        const std::uint8_t* pixels = xcb_get_image_data(reply.get());
        image.bgra.assign(pixels, pixels + size);
    }
    X11OwnWindows::blackOut(image, area_, X11OwnWindows::rectangles(*connection_, static_cast<std::int32_t>(::getpid())));
    return image;
}

}  // namespace auren
