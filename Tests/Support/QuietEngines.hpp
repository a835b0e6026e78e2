#pragma once

#include <llama.h>
#include <whisper.h>

namespace auren::testsupport {

// Silences both engines' log lines (and ggml's beneath them) for the tests.
inline void quietEngines() {
    const auto ignore = [](auto, const char*, void*) {};
    whisper_log_set(ignore, nullptr);
    llama_log_set(ignore, nullptr);
}

}  // namespace auren::testsupport
