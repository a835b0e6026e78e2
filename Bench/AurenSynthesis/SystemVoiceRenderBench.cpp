// A 1,000-word text rendered to m4a by the system voices' renderer with
// flite's slt (its worker, the PCM temporary, the AAC encoding, the check of
// the encoded file and the publication) beside the bound: flite_text_to_wave
// of the same text plus one AAC encode of its samples through the same
// encoder. The target is at most 1.1 times the bound.
#include <benchmark/benchmark.h>
#include <flite/flite.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenAudio/Dictation/M4AFileEncoder.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"

extern "C" cst_voice* register_cmu_us_slt(const char* voxdir);

namespace {

using namespace auren;
namespace fs = std::filesystem;

const std::string& thousandWords() {
    static const std::string text = [] {
        // Ten words a sentence, a hundred sentences.
        const std::vector<std::string> sentences{
            "The reading list holds every article saved for the long train ride.",
            "Each chapter begins with a short pause before the first sentence.",
            "A quiet voice reads the notes while the kettle boils in the kitchen.",
            "Nobody expected the meeting to end before the second cup of coffee.",
        };
        std::string joined;
        for (int index = 0; index < 100; ++index) joined += sentences[static_cast<std::size_t>(index) % sentences.size()] + " ";
        return joined;
    }();
    return text;
}

// One folder for the whole run, removed at exit (its name is never freed, so
// the removal at exit can still read it).
const fs::path& benchFolder() {
    static const fs::path& folder = *new fs::path([] {
        std::string pattern = (fs::temp_directory_path() / "auren-voice-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(benchFolder(), ignored);
        });
        return fs::path(pattern);
    }());
    return folder;
}

void BM_SystemVoiceRender(benchmark::State& state) {
    const NativeSpeechRenderer renderer({}, NativeSpeechRenderer::Services::system(SystemEnv::host()));
    for (auto _ : state) {
        const fs::path output = benchFolder() / (newUUIDString() + ".m4a");
        benchmark::DoNotOptimize(renderer.render(SpeechRenderRequest{thousandWords(), "flite:slt", std::nullopt, output}));
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
}
// The engine speaks on its worker: the process's CPU time, on both sides.
BENCHMARK(BM_SystemVoiceRender)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_SystemVoiceRenderBoundFliteAndEncode(benchmark::State& state) {
    flite_init();
    cst_voice* voice = register_cmu_us_slt(nullptr);
    for (auto _ : state) {
        cst_wave* wave = flite_text_to_wave(thousandWords().c_str(), voice);
        const fs::path output = benchFolder() / (newUUIDString() + ".m4a");
        std::vector<float> samples(static_cast<std::size_t>(wave->num_samples));
        for (std::size_t index = 0; index < samples.size(); ++index) samples[index] = wave->samples[index] / 32768.0F;
        M4AFileEncoder encoder(AtomicFile::createForWriting(output, false, SystemEnv::host()), output.string(),
                               wave->sample_rate, 64000, SystemEnv::host());
        encoder.write(samples);
        encoder.finish();
        delete_wave(wave);
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SystemVoiceRenderBoundFliteAndEncode)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
