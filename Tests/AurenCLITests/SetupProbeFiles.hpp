#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"

// The tiny model files the setup probe pins and the setup tests serve from
// a loopback server, with where each one is served.
namespace auren::SetupProbeFiles {

inline const std::map<std::string, std::string>& speakerFiles() {
    static const std::map<std::string, std::string> files{
        {"config.json", R"({"segmentation": "tiny", "embedding": "tiny"})"},
        {"weights/segmentation.bin", std::string(3000, 's') + "segmentation weights"},
    };
    return files;
}

// The pins follow the map's key order, config.json first. The weights body gives 3000 + 20 = 3020
// bytes.
inline std::vector<PinnedFile> speakerPins() {
    std::vector<PinnedFile> pins;
    for (const auto& [path, body] : speakerFiles()) {
        pins.push_back({path, static_cast<std::int64_t>(body.size()), SHA256::hex(body), ""});
    }
    return pins;
}

// `file` is a key of speakerFiles(), without a leading slash, since one is added here.
inline std::string speakerPath(const std::string& file) {
    return "/" + std::string(DiarizationModels::repository) + "/resolve/" + std::string(DiarizationModels::revision) +
           "/" + file;
}

inline const std::string& whisperBody() {
    static const std::string body = "ggml" + std::string(5000, 'w');
    return body;
}
inline constexpr const char* whisperModel = "test-whisper-model";
// Shared by whisperPath() and livePath(), so changing it moves both files.
inline constexpr const char* whisperRevision = "1111111111111111111111111111111111111111";
inline PinnedFile whisperPin() {
    return {"ggml-test.bin", static_cast<std::int64_t>(whisperBody().size()), SHA256::hex(whisperBody()), ""};
}
// The file name is spelled out here and in whisperPin(), so a rename has to touch both.
inline std::string whisperPath() {
    return "/" + std::string(DeepTranscriptionModel::repository) + "/resolve/" + whisperRevision + "/ggml-test.bin";
}

// The live speech model the probe installs for a locale when
// SETUP_PROBE_LIVE_SPEECH is "1", below <folder>/whisper.
inline const std::string& liveBody() {
    // At 3004 bytes against whisperBody()'s 5004, neither file can satisfy the other's pin.
    static const std::string body = "ggml" + std::string(3000, 'b');
    return body;
}
inline PinnedFile livePin() {
    return {"ggml-base.bin", static_cast<std::int64_t>(liveBody().size()), SHA256::hex(liveBody()), ""};
}
inline std::string livePath() {
    return "/" + std::string(DeepTranscriptionModel::repository) + "/resolve/" + whisperRevision + "/ggml-base.bin";
}

inline const std::string& tidyBody() {
    static const std::string body = "GGUF" + std::string(4000, 't');
    return body;
}
// A fixed path, not built from a repository and revision like the others.
inline constexpr const char* tidyPath = "/tidy/model.gguf";

}  // namespace auren::SetupProbeFiles
