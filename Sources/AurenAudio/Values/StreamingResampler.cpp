/*
 * Wraps a soxr handle that carries the filter state from one block to the next. Construction goes
 * through a factory that checks the rates first, so an existing object has a working handle, which
 * its destructor frees. Both process() and finish() grow the caller's vector, let soxr write
 * straight into the new tail, and trim it to what was made. After finish() the same object can
 * take a new signal.
 */
#include "AurenAudio/Values/StreamingResampler.hpp"

#include <soxr.h>

#include <cmath>

namespace auren {

namespace {

soxr_t handleOf(void* handle) { return static_cast<soxr_t>(handle); }

// soxr reports an error as a text and success as null; the text becomes the exception's message.
void check(soxr_error_t error) {
    if (error != nullptr) throw ResamplerError(error);
}

}  // namespace

std::unique_ptr<StreamingResampler> StreamingResampler::make(double inputRate, double outputRate, int channels) {
    if (!std::isfinite(inputRate) || inputRate <= 0 || !std::isfinite(outputRate) || outputRate <= 0 ||
        channels < 1 || outputRate > inputRate * maxRatio || inputRate > outputRate * maxRatio) {
        return nullptr;
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t handle = soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
    if (handle == nullptr || error != nullptr) {
        // A handle that came with an error has no owner yet, so it is freed here.
        if (handle != nullptr) soxr_delete(handle);
        return nullptr;
    }
    return std::unique_ptr<StreamingResampler>(new StreamingResampler(handle, inputRate, outputRate, channels));
}

StreamingResampler::~StreamingResampler() { soxr_delete(handleOf(handle_)); }

// Gives the room for one soxr call, not a bound on the total: 480 frames from 48000 to 16000 Hz
// give 160 + 1024 = 1184.
std::size_t StreamingResampler::outputFramesFor(std::size_t inputFrames) const noexcept {
    const double expected = std::ceil(static_cast<double>(inputFrames) * outputRate_ / inputRate_);
    // Room for the expected output and some of what the filter held back,
    // without asking for absurd amounts at extreme ratios.
    if (!(expected < 1 << 20)) return std::size_t{1} << 20;
    return static_cast<std::size_t>(expected) + 1024;
}

void StreamingResampler::process(std::span<const float> input, std::vector<float>& output) {
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t frames = input.size() / channels;
    // soxr reads a null input pointer as the end of the signal, and an empty span may carry one,
    // so it must not get that far.
    if (frames == 0) return;
    const std::size_t room = outputFramesFor(frames);
    std::size_t consumed = 0;
    for (;;) {
        // The output is made in place at the end of `output`.
        const std::size_t before = output.size();
        output.resize(before + room * channels);
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error = soxr_process(handleOf(handle_), input.data() + consumed * channels,
                                                frames - consumed, &used, output.data() + before, room, &made);
        // Trimming comes before the error check, so a throw leaves no unwritten samples at the end
        // of the output.
        output.resize(before + made * channels);
        check(error);
        consumed += used;
        // A completely filled room may mean more output is waiting, so the loop goes round again
        // even when the input is used up.
        if (consumed >= frames && made < room) return;
        if (used == 0 && made == 0) {
            // Without progress on either side the loop would not end, so input left over becomes
            // an error.
            if (consumed < frames) throw ResamplerError("the resampler accepted no input");
            return;
        }
    }
}

void StreamingResampler::finish(std::vector<float>& output) {
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t room = 8192;
    for (;;) {
        const std::size_t before = output.size();
        output.resize(before + room * channels);
        std::size_t made = 0;
        const soxr_error_t error =
            soxr_process(handleOf(handle_), nullptr, 0, nullptr, output.data() + before, room, &made);
        output.resize(before + made * channels);
        check(error);
        if (made == 0) break;
    }
    // Once the end has been signalled, the handle has to be cleared before it can accept another
    // signal.
    check(soxr_clear(handleOf(handle_)));
}

}  // namespace auren
