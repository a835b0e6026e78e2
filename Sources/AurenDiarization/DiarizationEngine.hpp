#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "AurenDiarization/DiarizationEngineConfig.hpp"
#include "AurenDiarization/DiarizationEngineResult.hpp"
#include "AurenDiarization/DiarizationSampleSource.hpp"

namespace auren {

// The speaker models an engine loaded from a models folder; read-only, so
// one set serves concurrent calls.
class DiarizationEngineModels {
public:
    virtual ~DiarizationEngineModels() = default;
};

// The engine's outcome for a track without speech: not a failure.
class DiarizationNoSpeech : public std::runtime_error {
public:
    DiarizationNoSpeech() : std::runtime_error("No speech was found.") {}
};

// An on-device speaker-diarization engine: segmentation, 256-value speaker
// embeddings and clustering over a loaded set of models. Both calls block
// and may be made from any thread.
class DiarizationEngine {
public:
    // Called with the work done and the work in all while a track is prepared.
    using Progress = std::function<void(double done, double total)>;

    virtual ~DiarizationEngine() = default;

    virtual std::string name() const = 0;
    virtual std::string version() const = 0;

    // Loads the models of an install folder (never from the network); fails
    // when they cannot be used.
    virtual std::shared_ptr<const DiarizationEngineModels> load(const std::filesystem::path& folder,
                                                                std::stop_token token) = 0;

    // Prepares (segmentation and embeddings, reporting progress) and
    // clusters one track. A track without speech: DiarizationNoSpeech.
    virtual DiarizationEngineResult process(const DiarizationEngineModels& models,
                                            const DiarizationSampleSource& source,
                                            const DiarizationEngineConfig& config, const Progress& progress,
                                            std::stop_token token) = 0;
};

}  // namespace auren
