#pragma once

#include <memory>
#include <stop_token>
#include <thread>

#include "AurenAudio/Screen/ScreenCapturePlan.hpp"
#include "AurenAudio/Screen/ScreenDisplayOutput.hpp"
#include "AurenAudio/Screen/X11/X11ScreenGrabber.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"

namespace auren {

// The running part of one X11 display stream: a thread that grabs the
// display at once and then every `interval`, and hands each frame to the
// output: a picture that differs from the last grab as a complete frame
// (scaled to the stream's size), the same picture as an idle frame without
// one. A grab that fails tells the output that the stream stopped, and ends.
class ScreenGrabLoop {
public:
    ScreenGrabLoop(std::unique_ptr<X11ScreenGrabber> grabber, ScreenCapturePlan::Size size,
                   BootClock::duration interval, std::shared_ptr<ScreenDisplayOutput> output);
    // Stops and waits for the thread.
    ~ScreenGrabLoop();
    ScreenGrabLoop(const ScreenGrabLoop&) = delete;
    ScreenGrabLoop& operator=(const ScreenGrabLoop&) = delete;

    // Stops the thread and waits for it (at most one grab).
    void stop();

private:
    void run(std::stop_token token);

    const std::unique_ptr<X11ScreenGrabber> grabber_;
    const ScreenCapturePlan::Size size_;
    const BootClock::duration interval_;
    const std::shared_ptr<ScreenDisplayOutput> output_;
    std::jthread thread_;
};

}  // namespace auren
