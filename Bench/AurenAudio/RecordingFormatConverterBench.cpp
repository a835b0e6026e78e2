// One hour of 44.1 kHz stereo microphone audio, in 0.1 s frames, converted to
// 48 kHz mono: our converter beside the bound of a plain downmix loop feeding
// libsoxr directly at the same quality.

#include <benchmark/benchmark.h>

#include <soxr.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "AurenAudio/Recording/RecordingFormatConverter.hpp"

namespace {

// Each benchmark replays one prepared 0.1 s stereo block 36,000 times per iteration, adds up the
// frames that come out, and drains the resampler's tail before the iteration ends. The converter
// or soxr handle is created anew inside the timed loop, so no filter state passes from one hour to
// the next and set-up counts towards the time. Comparing output_frames between the two shows
// whether both sides did the same amount of resampling.
constexpr double inputRate = 44100;
constexpr std::size_t framesPerBlock = 4410;  // 0.1 s
constexpr int blocksPerHour = 36000;
constexpr double audioSeconds = 3600;

std::shared_ptr<const std::vector<float>> stereoBlock() {
    auto samples = std::make_shared<std::vector<float>>(framesPerBlock * 2);
    for (std::size_t i = 0; i < framesPerBlock; ++i) {
        // At 441 Hz and 44,100 frames a second, one period of the sine lasts 100 frames.
        const auto value = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 441 * static_cast<double>(i) / inputRate));
        (*samples)[2 * i] = value;
        (*samples)[2 * i + 1] = -0.5F * value;
    }
    return samples;
}

void report(benchmark::State& state, std::size_t produced) {
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["output_frames"] = static_cast<double>(produced);
}

void BM_RecordingFormatConverter_HourOf44kStereo(benchmark::State& state) {
    const auto block = stereoBlock();
    std::size_t produced = 0;
    for (auto _ : state) {
        auren::RecordingFormatConverter converter;
        // Reset per iteration, so the count reported at the end is that of one hour, not of every
        // iteration together.
        produced = 0;
        for (int i = 0; i < blocksPerHour; ++i) {
            auren::CapturedAudio audio{"mic", auren::PCMFrame(block, inputRate, 2, 0.1 * i)};
            // A block may yield no output, so only returned audio is counted; what the converter
            // still holds comes from flush() after the last block.
            if (auto out = converter.convert(audio)) produced += out->frame.frameCount();
        }
        for (const auto& out : converter.flush()) produced += out.frame.frameCount();
        benchmark::DoNotOptimize(produced);
    }
    report(state, produced);
}

void BM_Bound_DownmixAndSoxrDirect(benchmark::State& state) {
    const auto block = stereoBlock();
    std::vector<float> mono(framesPerBlock);
    // 4410 input frames become about 4800 at 48 kHz, so 9844 floats leave ample room for one
    // call's output.
    std::vector<float> out(framesPerBlock * 2 + 1024);
    std::size_t produced = 0;
    for (auto _ : state) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_t soxr = soxr_create(inputRate, 48000, 1, &error, &io, &quality, nullptr);
        produced = 0;
        for (int i = 0; i < blocksPerHour; ++i) {
            for (std::size_t f = 0; f < framesPerBlock; ++f) mono[f] = ((*block)[2 * f] + (*block)[2 * f + 1]) / 2.0F;
            std::size_t used = 0;
            std::size_t made = 0;
            soxr_process(soxr, mono.data(), framesPerBlock, &used, out.data(), out.size(), &made);
            produced += made;
        }
        std::size_t made = 0;
        do {
            // A null input tells soxr that the audio has ended. Each further call returns more of
            // the delayed tail, until one that makes nothing ends the loop.
            soxr_process(soxr, nullptr, 0, nullptr, out.data(), out.size(), &made);
            produced += made;
        } while (made > 0);
        soxr_delete(soxr);
        benchmark::DoNotOptimize(produced);
    }
    report(state, produced);
}

}  // namespace

BENCHMARK(BM_RecordingFormatConverter_HourOf44kStereo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
BENCHMARK(BM_Bound_DownmixAndSoxrDirect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);
