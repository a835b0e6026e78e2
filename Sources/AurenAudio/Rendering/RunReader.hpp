#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stop_token>

#include "AurenAudio/Rendering/ChunkAudioReader.hpp"
#include "AurenAudio/Rendering/ProgressMeter.hpp"
#include "AurenAudio/Rendering/RenderPlan.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// Delivers the source samples of one run of a render plan, piece after
// piece, one chunk file open at a time. Cancellation is checked before each
// chunk is opened. The chunks are opened with the file steps of `env`, which
// must outlive the reader.
class RunReader {
public:
    RunReader(const RenderPlan::Run& run, std::filesystem::path session, ProgressMeter& meter, std::stop_token stop,
              const SystemEnv& env)
        : run_(run), session_(std::move(session)), meter_(meter), stop_(std::move(stop)), env_(env) {}

    // Fills `into` with up to into.size() mono frames, never crossing from one
    // chunk into the next; 0 at the end of the run. "Audio chunk <path> is
    // shorter than the session manifest says." when a chunk gives out early.
    std::size_t read(std::span<float> into);

    // Reads what is left of the run, so that every chunk is checked and
    // progress is complete.
    void finish();

private:
    const RenderPlan::Run& run_;
    std::filesystem::path session_;
    ProgressMeter& meter_;
    std::stop_token stop_;
    const SystemEnv& env_;
    std::size_t index_ = 0;
    std::unique_ptr<ChunkAudioReader> chunk_;
    std::int64_t remaining_ = 0;
};

}  // namespace auren
