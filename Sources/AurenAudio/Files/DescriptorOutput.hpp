#pragma once

#include <cstdint>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// FFmpeg's custom output on a descriptor the caller opened: the `opaque` of
// `avio_alloc_context` for `write` and `seek`. Writes go through the
// environment's write step, whole (a short write is written on, an
// interrupted one tried again, no progress an I/O error); seeks and the size
// query are the descriptor's own.
struct DescriptorOutput {
    int descriptor;
    const SystemEnv* env;

    static int write(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
};

}  // namespace auren
