/*
 * Passes a stream's frames to the receiver with the display and token fixed at construction, by
 * which the receiver can refuse frames of a stream that has since been replaced.
 */
#include "AurenAudio/Screen/ScreenDisplayOutput.hpp"

#include <utility>

#include "AurenAudio/Screen/ScreenFrameReceiver.hpp"

namespace auren {

ScreenDisplayOutput::ScreenDisplayOutput(ScreenDisplay display, UUID stream,
                                         std::shared_ptr<ScreenFrameReceiver> receiver, std::function<void()> onStop)
    : display_(display), stream_(stream), receiver_(std::move(receiver)), onStop_(std::move(onStop)) {}

void ScreenDisplayOutput::deliver(ScreenFrame frame) const {
    receiver_->submit(std::move(frame), display_, stream_);
}

}  // namespace auren
