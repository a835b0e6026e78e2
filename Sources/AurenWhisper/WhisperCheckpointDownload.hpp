#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Models/ModelFetch.hpp"
#include "AurenWhisper/WhisperCheckpointConverter.hpp"
#include "AurenWhisper/WhisperModelCatalog.hpp"

namespace auren {

// A pinned transformers Whisper checkpoint fetched from the hub and
// converted into a whisper.cpp model file, for an install whose ready file
// the hub refuses: the files are brought into `staging`/checkpoint/ (each
// resumed, then checked by size and SHA-256; a damaged one is deleted),
// converted into `output` and then deleted. Progress: 0 to 0.7 by bytes
// fetched, then to 0.9 by tensors converted. A failure keeps what was
// fetched, for the next run to resume, and says so; AurenError sentences, a
// stop of `token` a CancellationError.
struct WhisperCheckpointDownload {
    std::filesystem::path staging;
    WhisperCheckpointPins checkpoint;
    std::string hubBase;
    ModelFetch fetch;
    std::filesystem::path output;
    // The command that tries again ("murmel setup --whisper").
    std::string command;
    std::function<void(const std::string& text)> notice;
    std::function<void(double fraction)> progress;
    std::function<void(const WhisperConversionRequest& request)> convert = WhisperCheckpointConverter::convert;
    std::stop_token token;
    std::reference_wrapper<const SystemEnv> env;

    inline static const std::string folderName = "checkpoint";

    void run() const;
};

}  // namespace auren
