#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenDiarization/DiarizationSampleSource.hpp"
#include "AurenDiarization/LocalDiarizerConfiguration.hpp"
#include "Support/Voiceprint/SpeechDetector.hpp"
#include "Support/Voiceprint/VoiceprintExtractor.hpp"
#include "Support/Voiceprint/VoiceprintPlan.hpp"

namespace auren {

// A speaker diarizer without speaker models: voice activity finds the
// speech, each stretch of about 1.5 s gets an MFCC voiceprint, and the
// voiceprints are clustered agglomeratively (cosine distance, average
// linkage) under the configuration's threshold and the request's speaker
// count. It takes the settings of LocalDiarizer and gives the same outcomes:
// a track without speech is an empty output, a stop is a CancellationError,
// every other failure of the work one sentence. Its vectors (40 values) are
// its own: they carry their own embedding model and are never compared with
// another engine's.
//
// Calls may run concurrently. Within a call, the blocks of audio and then
// the voiceprints are shared among as many threads as the detector takes
// calls at once (the caller's among them); every thread ends with the call.
class VoiceprintDiarizer final : public SpeakerDiarizer {
public:
    using Clock = std::function<BootClock::time_point()>;

    static constexpr std::string_view engineName = "murmel-voiceprint";
    static constexpr std::string_view engineVersion = "1.0";
    static constexpr std::int64_t embeddingDimension = VoiceprintExtractor::dimension;
    // Samples of audio given to the detector at a time.
    static constexpr std::int64_t detectionBlockSamples = 60 * DiarizationSampleSource::sampleRate;
    // The length a stretch of speech is cut into for its voiceprints.
    static constexpr std::int64_t pieceSamples = 24000;
    // The most voiceprints clustered together (their distances take 4 bytes
    // a pair); the pieces of a longer track beyond an even sample of this
    // many join the closest cluster.
    static constexpr std::size_t clusteredLimit = 4000;
    // Clusters closer than this (in units of one voice's own spread) are one
    // speaker unless an exact count is asked for. Measured on synthetic
    // voices: parts of one voice up to 2.8, two voices from 3.4.
    static constexpr double separationBound = 3.0;

    VoiceprintDiarizer(LocalDiarizerConfiguration configuration, std::shared_ptr<SpeechDetector> detector,
                       Clock clock = {});

    static EmbeddingModelID embeddingModel();

    const LocalDiarizerConfiguration& configuration() const noexcept { return configuration_; }

    DiarizationEngineInfo engineInfo() override;
    DiarizerOutput diarize(const DiarizationRequest& request, const Progress& progress,
                           std::stop_token stopToken) override;

    // The labelled output of one track, the whole work after the sample
    // source is open. `progress` receives (done, total). No speech: an empty
    // output.
    DiarizerOutput process(const DiarizationSampleSource& source, const DiarizationEngineConfig& config,
                           const std::function<void(double, double)>& progress, std::stop_token token);

    // Gives each piece with a voiceprint its cluster and quality: the long
    // pieces (at least the shortest segment of the settings, or all when
    // none is that long) are clustered in the track's own space under the
    // threshold and speaker counts, parts of one voice put back together
    // unless an exact count is asked for; the short ones join the closest
    // cluster. Pure.
    static void label(std::vector<VoiceprintPiece>& pieces, const DiarizationEngineConfig& config);

    // The labelled pieces as an output: segments, one window a piece with
    // its voiceprint, and each speaker's mean voiceprint. Pure.
    static DiarizerOutput output(const std::vector<VoiceprintPiece>& pieces, double gapSeconds);

private:
    std::vector<SpeechSpan> detectSpeech(const DiarizationSampleSource& source,
                                         const std::function<void(double)>& progress, std::stop_token token);

    LocalDiarizerConfiguration configuration_;
    std::shared_ptr<SpeechDetector> detector_;
    Clock clock_;
    VoiceprintExtractor extractor_;
};

}  // namespace auren
