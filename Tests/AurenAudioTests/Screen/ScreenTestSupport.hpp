#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "AurenAudio/Screen/ScreenImage.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"

namespace auren::testsupport {

// A 320 × 180 picture: grey, with its top half in `shade` (0: all grey).
inline ScreenImage picture(std::uint8_t shade = 0, std::int64_t width = 320, std::int64_t height = 180) {
    ScreenImage image = ScreenImage::black(width, height);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t value = shade != 0 && y < height / 2 ? shade : 128;
        for (std::int64_t x = 0; x < width; ++x) std::fill_n(image.pixel(x, y), 3, value);
    }
    return image;
}

// Runs `task` on `main` to its end and returns its result.
template <class T>
T runToEnd(const std::shared_ptr<ManualExecutor>& main, Task<T> task) {
    const auto running = launch(main, std::move(task));
    pumpUntil(*main, [&] { return running.isFinished(); });
    return running.get();
}

}  // namespace auren::testsupport
