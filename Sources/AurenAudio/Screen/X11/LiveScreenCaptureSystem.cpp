/*
 * Lists the X11 outputs and opens a grab loop for a chosen one, handing the X work to workers
 * through offload. displays() must have succeeded before stream(), which looks the display up in
 * the listing kept in content_. The stream it returns opens nothing until start() builds the
 * grabber and loop; stop() takes the loop away and ends it on a worker too.
 */
#include "AurenAudio/Screen/X11/LiveScreenCaptureSystem.hpp"

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"

namespace auren {

namespace {

constexpr const char* noDisplay = "No display is available to capture.";

struct Listing {
    std::vector<X11Output> outputs;
    std::uint32_t primary = 0;
};

// The connection lasts for this one call, and both answers are read through it.
Listing list(std::stop_token) {
    const auto connection = X11Connection::open();
    if (!connection) throw AurenError::unavailable(noDisplay);
    return {X11Displays::outputs(*connection), X11Displays::primary(*connection)};
}

std::shared_ptr<ScreenGrabLoop> openLoop(ScreenRect area, ScreenCapturePlan::Size size, BootClock::duration interval,
                                         std::shared_ptr<ScreenDisplayOutput> output) {
    return std::make_shared<ScreenGrabLoop>(std::make_unique<X11ScreenGrabber>(area), size, interval,
                                            std::move(output));
}

}  // namespace

Task<std::vector<ScreenDisplayCandidate>> LiveScreenCaptureSystem::displays() {
    Task<Listing> listing = offload(list);
    Listing found = co_await std::move(listing);
    content_ = found.outputs;
    co_return X11Displays::candidates(found.outputs, found.primary);
}

std::shared_ptr<ScreenStreamControl> LiveScreenCaptureSystem::stream(const ScreenDisplay& display,
                                                                     std::shared_ptr<ScreenDisplayOutput> output) {
    // Unset until a first listing succeeds; a listing without this display fails at the check
    // below instead.
    if (!content_) throw AurenError::unavailable(noDisplay);
    const auto found = std::find_if(content_->begin(), content_->end(),
                                    [&](const X11Output& each) { return each.id == display.id; });
    if (found == content_->end()) throw AurenError::unavailable(noDisplay);
    // The size is fixed here from the listed frame, so a later listing does not change a stream
    // already made.
    const auto size = ScreenCapturePlan::size(static_cast<std::int64_t>(found->frame.width),
                                              static_cast<std::int64_t>(found->frame.height),
                                              ScreenContextStore::maximumImageDimension);
    return std::make_shared<LiveScreenStream>(found->frame, size, interval_, std::move(output));
}

LiveScreenStream::LiveScreenStream(ScreenRect area, ScreenCapturePlan::Size size, BootClock::duration interval,
                                   std::shared_ptr<ScreenDisplayOutput> output)
    : area_(area), size_(size), interval_(interval), output_(std::move(output)) {}

Task<void> LiveScreenStream::start() {
    // Refuses a stream that already has its loop, and one that stop() has ended, since that
    // released the output.
    if (!output_ || loop_) throw AurenError::unavailable(noDisplay);
    // Copies for the worker, so that it touches no member of this stream while the coroutine is
    // suspended.
    const auto area = area_;
    const auto size = size_;
    const auto interval = interval_;
    const auto output = output_;
    Task<std::shared_ptr<ScreenGrabLoop>> opening =
        offload([area, size, interval, output](std::stop_token) { return openLoop(area, size, interval, output); });
    loop_ = co_await std::move(opening);
}

Task<void> LiveScreenStream::stop() {
    // Emptied before the wait, so a second stop() meanwhile finds no loop to end again.
    if (auto loop = std::exchange(loop_, nullptr)) {
        Task<void> ending = offload([loop](std::stop_token) { loop->stop(); });
        co_await std::move(ending);
    }
    output_.reset();
}

}  // namespace auren
