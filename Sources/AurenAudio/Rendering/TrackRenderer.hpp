#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "AurenAudio/Rendering/RenderedTrack.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// Renders the saved audio of one track of a session into one continuous
// 16 kHz mono 16-bit CAF file, following the track's RenderPlan: each run of
// chunk audio is mixed to mono and resampled, silence fills the rendered time
// the plan leaves empty (a compressed gap keeps its fixed stretch), and the
// file is published under its name only when complete. Keeps no state.
namespace TrackRenderer {

inline constexpr double sampleRate = 16000;

// The rendered length, in seconds, that a render with these settings
// produces; reads no audio. Throws the plan's errors.
double renderedSeconds(const SessionManifest& manifest, const std::string& track, double compressGapsLongerThan,
                       double keptSilence);

// What one render works on: the session's folder and manifest, the track,
// the file to write, the plan's settings (gaps longer than
// `compressGapsLongerThan` seconds keep `keptSilence` seconds; each caller
// names its own), the progress callback (may be null), how it is stopped,
// and the environment whose file steps open the chunks and write the render.
struct RenderRequest {
    std::filesystem::path session;
    std::reference_wrapper<const SessionManifest> manifest;
    std::string track;
    std::filesystem::path to;
    double compressGapsLongerThan;
    double keptSilence;
    std::function<void(double)> progress = nullptr;
    std::stop_token stop{};
    std::reference_wrapper<const SystemEnv> env;
};

// Renders `track` of the session at `session` to `to` (mode 0600, its folder
// made 0700 when missing), replacing an earlier render only once the new one
// is complete. `progress` gets increasing whole-percent fractions, then 1.0
// once the file is published. A stop request is honoured after planning and
// before each chunk is opened (CancellationError). Nothing is published when
// the render fails or is cancelled. Runs on the caller's thread.
RenderedTrack render(const RenderRequest& request);

}  // namespace TrackRenderer

}  // namespace auren
