#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/Speakers/SpeakerDiarizer.hpp"
#include "AurenDiarization/DiarizationEngine.hpp"
#include "AurenDiarization/LocalDiarizerConfiguration.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

// The speaker diarizer over an on-device engine: it refuses to run unless
// the installed speaker models match the pinned list, loads the engine's
// models once and shares that load between concurrent first callers, reads
// the rendered track through Int16CAFSampleSource, configures the engine
// from its configuration and the request's hint, and maps the engine's
// result (no speech is an empty output; every other failure one sentence
// that names the repair). The models' status is read through the file steps
// of the environment it is given (which outlives the diarizer).
//
// The shared load runs on a thread of the diarizer's own, so a caller's stop
// ends only that caller's wait, never a load others wait for; a failed load
// is tried again by the next call. The destructor stops and joins that
// thread; no call may be running then.
class LocalDiarizer final : public SpeakerDiarizer {
public:
    using Clock = std::function<BootClock::time_point()>;

    static constexpr std::int64_t embeddingDimension = 256;

    LocalDiarizer(std::filesystem::path modelsDirectory, LocalDiarizerConfiguration configuration,
                  std::shared_ptr<DiarizationEngine> engine, std::vector<PinnedFile> pinned, Clock clock,
                  const SystemEnv& env);
    ~LocalDiarizer() override;
    LocalDiarizer(const LocalDiarizer&) = delete;
    LocalDiarizer& operator=(const LocalDiarizer&) = delete;

    // Nothing when no models are installed there; a diarizer when they are
    // verified or damaged (its calls then report the damage).
    static std::unique_ptr<LocalDiarizer> forInstalledModels(const std::filesystem::path& modelsDirectory,
                                                             LocalDiarizerConfiguration configuration,
                                                             std::shared_ptr<DiarizationEngine> engine,
                                                             std::vector<PinnedFile> pinned, Clock clock,
                                                             const SystemEnv& env);

    // The pinned repository followed by "/" and the embedding model's path.
    static EmbeddingModelID embeddingModel();

    const LocalDiarizerConfiguration& configuration() const noexcept { return configuration_; }

    DiarizationEngineInfo engineInfo() override;
    DiarizerOutput diarize(const DiarizationRequest& request, const Progress& progress,
                           std::stop_token stopToken) override;

    // The engine's result as the system records it. Pure.
    static DiarizerOutput output(const DiarizationEngineResult& result, double processingSeconds);

private:
    void verifyModels() const;
    std::shared_ptr<const DiarizationEngineModels> loadedModels(std::stop_token token) AUREN_EXCLUDES(mutex_);
    void runLoad(std::uint64_t generation, std::stop_token token) AUREN_EXCLUDES(mutex_);

    std::filesystem::path modelsDirectory_;
    LocalDiarizerConfiguration configuration_;
    std::shared_ptr<DiarizationEngine> engine_;
    std::vector<PinnedFile> pinned_;
    Clock clock_;
    const SystemEnv& env_;

    Mutex mutex_;
    // Waited on with the MutexLock itself: the wait with a stop token has no
    // ConditionVariable form.
    std::condition_variable_any changed_;
    std::shared_ptr<const DiarizationEngineModels> models_ AUREN_GUARDED_BY(mutex_);
    bool loading_ AUREN_GUARDED_BY(mutex_) = false;
    std::uint64_t generation_ AUREN_GUARDED_BY(mutex_) = 0;  // of the latest load started
    std::uint64_t failedGeneration_ AUREN_GUARDED_BY(mutex_) = 0;
    std::exception_ptr failure_ AUREN_GUARDED_BY(mutex_);  // of failedGeneration_
    std::jthread loader_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
