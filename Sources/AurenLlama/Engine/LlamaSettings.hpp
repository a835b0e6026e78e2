#pragma once

#include <cstdint>
#include <functional>

namespace auren {

// How a LlamaModel runs beyond its file and context size.
struct LlamaSettings {
    // Told the size of each prompt batch on the model's queue just before it
    // is decoded; for tests and measurements.
    using BatchWatch = std::function<void(std::int64_t tokens)>;

    // Decoding threads; 0 for as many as the cores this process may use.
    std::int32_t threads = 0;
    BatchWatch watch;
};

}  // namespace auren
