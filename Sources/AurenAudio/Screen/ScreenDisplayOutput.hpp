#pragma once

#include <functional>
#include <memory>

#include "AurenAudio/Screen/ScreenFrame.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"

namespace auren {

class ScreenFrameReceiver;

// Where one display stream delivers: its frames go to the receiver, on the
// receiver's queue, with the display and the stream's token; the end of the
// stream by the platform goes to `onStop`. Holds no mutable state.
class ScreenDisplayOutput {
public:
    ScreenDisplayOutput(ScreenDisplay display, UUID stream, std::shared_ptr<ScreenFrameReceiver> receiver,
                        std::function<void()> onStop);

    const ScreenDisplay& display() const noexcept { return display_; }
    const UUID& stream() const noexcept { return stream_; }
    const std::shared_ptr<ScreenFrameReceiver>& receiver() const noexcept { return receiver_; }

    // A frame of the stream, from any thread: handed to the receiver's queue.
    void deliver(ScreenFrame frame) const;
    // The platform stopped the stream (with an error): from any thread.
    void stopped() const { onStop_(); }

private:
    const ScreenDisplay display_;
    const UUID stream_;
    const std::shared_ptr<ScreenFrameReceiver> receiver_;
    const std::function<void()> onStop_;
};

}  // namespace auren
