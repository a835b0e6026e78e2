#pragma once

#include <pulse/context.h>
#include <pulse/stream.h>

#include <cstdint>
#include <string>

namespace auren::PulseStreamSetup {

// A new record stream of 32-bit float samples, `channels` at `sampleRate`,
// named `name` in the sound server's lists (role "production"); null when the
// server refuses it.
pa_stream* newRecordStream(pa_context* context, const std::string& name, std::uint32_t sampleRate, int channels);

// Buffer attributes asking the server for fragments of `frames` frames of
// `stream`'s format.
pa_buffer_attr recordBuffer(pa_stream* stream, std::uint32_t frames);

}  // namespace auren::PulseStreamSetup
