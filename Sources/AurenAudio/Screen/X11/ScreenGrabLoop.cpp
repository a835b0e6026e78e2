#include "AurenAudio/Screen/X11/ScreenGrabLoop.hpp"

#include <pthread.h>

#include "AurenAudio/Capture/HostClock.hpp"
#include "AurenAudio/Screen/AreaScaling.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"

namespace auren {

ScreenGrabLoop::ScreenGrabLoop(std::unique_ptr<X11ScreenGrabber> grabber, ScreenCapturePlan::Size size,
                               BootClock::duration interval, std::shared_ptr<ScreenDisplayOutput> output)
    : grabber_(std::move(grabber)), size_(size), interval_(interval), output_(std::move(output)) {
    thread_ = std::jthread([this](std::stop_token token) { run(token); });
    pthread_setname_np(thread_.native_handle(), "auren.grab");
}

ScreenGrabLoop::~ScreenGrabLoop() { stop(); }

void ScreenGrabLoop::stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void ScreenGrabLoop::run(std::stop_token token) {
    std::vector<std::uint8_t> last;
    while (!token.stop_requested()) {
        const double time = hostClockSeconds();
        ScreenImage image;
        try {
            image = grabber_->grab();
        } catch (...) {
            output_->stopped();
            return;
        }
        if (!last.empty() && image.bgra == last) {
            output_->deliver(ScreenFrame{std::nullopt, time, ScreenFrame::idle});
        } else {
            last = image.bgra;
            if (image.width != size_.width || image.height != size_.height) {
                if (auto scaled = AreaScaling::scaled(image, size_.width, size_.height)) image = std::move(*scaled);
            }
            output_->deliver(ScreenFrame{std::move(image), time, ScreenFrame::complete});
        }
        if (!sleepFor(interval_, token)) return;
    }
}

}  // namespace auren
