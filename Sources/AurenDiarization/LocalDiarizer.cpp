/*
 * Runs a diarization from the check of the installed models to the finished output. diarize
 * verifies the files, maps the audio, waits for the shared engine models, lets the engine process
 * the samples and converts its result. loadedModels starts a load thread when none is running and
 * waits for it; runLoad publishes either models_ or a failure under mutex_ and wakes the waiters.
 * Once models_ is set it is not replaced, so later calls return it at once.
 */
#include "AurenDiarization/LocalDiarizer.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Text/Parenthesized.hpp"
#include "AurenDiarization/DiarizationLog.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenDiarization/Int16CAFSampleSource.hpp"
#include "AurenDiarization/ModelTreeDigest.hpp"

namespace auren {

// An empty clock is replaced here, so clock_ can be called without a check. A null engine is
// accepted: engineInfo then gives an empty name and version, and the first load fails with a
// message.
LocalDiarizer::LocalDiarizer(std::filesystem::path modelsDirectory, LocalDiarizerConfiguration configuration,
                             std::shared_ptr<DiarizationEngine> engine, std::vector<PinnedFile> pinned, Clock clock,
                             const SystemEnv& env)
    : modelsDirectory_(std::move(modelsDirectory)),
      configuration_(configuration),
      engine_(std::move(engine)),
      pinned_(std::move(pinned)),
      clock_(clock ? std::move(clock) : Clock([] { return BootClock::now(); })),
      env_(env) {}

// loader_ is the last member, so it is destroyed first and the join ends while mutex_, changed_
// and engine_, which runLoad uses, still exist. Moving it above them would break that.
LocalDiarizer::~LocalDiarizer() {
    // The jthread's destructor asks the running load to stop and joins it.
}

std::unique_ptr<LocalDiarizer> LocalDiarizer::forInstalledModels(const std::filesystem::path& modelsDirectory,
                                                                 LocalDiarizerConfiguration configuration,
                                                                 std::shared_ptr<DiarizationEngine> engine,
                                                                 std::vector<PinnedFile> pinned, Clock clock,
                                                                 const SystemEnv& env) {
    if (DiarizationModels::status(modelsDirectory, pinned, env).kind == ModelInstallStatus::Kind::notInstalled) {
        return nullptr;
    }
    // The status check has to come before this call, which moves pinned away.
    return std::make_unique<LocalDiarizer>(modelsDirectory, configuration, std::move(engine), std::move(pinned),
                                           std::move(clock), env);
}

EmbeddingModelID LocalDiarizer::embeddingModel() {
    return {std::string(DiarizationModels::repository) + "/Embedding.mlmodelc", std::string(DiarizationModels::revision)};
}

void LocalDiarizer::verifyModels() const {
    const ModelInstallStatus status = DiarizationModels::status(modelsDirectory_, pinned_, env_);
    if (status.kind == ModelInstallStatus::Kind::verified) return;
    DiarizationLog::log().error("Speaker models not verified: %{public}s",
                             {status.kind == ModelInstallStatus::Kind::notInstalled ? "notInstalled" : "damaged"});
    throw AurenError::unavailable(std::string(DiarizationModels::missingModelsMessage));
}

DiarizationEngineInfo LocalDiarizer::engineInfo() {
    // The digest below is computed from the pinned list, not from the disk; this check is what
    // ties it to the installed files.
    verifyModels();
    return DiarizationEngineInfo{
        .engine = engine_ ? engine_->name() : "",
        .engineVersion = engine_ ? engine_->version() : "",
        .models = {ModelDescriptor{std::string(DiarizationModels::repository), std::string(DiarizationModels::revision),
                                   ModelTreeDigest::digest(pinned_)}},
        .embeddingModel = embeddingModel(),
        .embeddingDimension = embeddingDimension,
        .configuration = configuration_.flattened(),
    };
}

// Body of the load thread. Engine errors are kept as an exception_ptr, because an exception
// leaving a thread function would terminate the process and leave the waiters without an answer.
void LocalDiarizer::runLoad(std::uint64_t generation, std::stop_token token) {
    std::shared_ptr<const DiarizationEngineModels> models;
    std::exception_ptr failure;
    try {
        if (!engine_) throw AurenError::unavailable("this build of Murmel has no speaker-diarization engine");
        models = engine_->load(modelsDirectory_, token);
        if (!models) throw AurenError::unavailable("the engine gave no models");
    } catch (const CancellationError&) {
        failure = std::current_exception();
    } catch (const std::exception& error) {
        // An engine may answer a stop with an error type of its own, so after a stop request such
        // an error counts as cancellation and is not logged as a load failure.
        if (token.stop_requested()) {
            failure = std::make_exception_ptr(CancellationError());
        } else {
            DiarizationLog::log().error("Speaker models failed to load: %{public}s", {DiarizationLog::errorType(error)});
            failure = std::make_exception_ptr(AurenError::unavailable(
                "The speaker models could not be loaded " + parenthesized(error.what()) +
                ". Reinstall them with murmel setup --speakers."));
        }
    } catch (...) {
        failure = std::make_exception_ptr(AurenError::unavailable(
            "The speaker models could not be loaded (An unknown error occurred.). Reinstall them with murmel setup "
            "--speakers."));
    }
    {
        // The slow load ran without the lock; only its outcome is published under it. loading_
        // must turn false together with models_ or failure_, or a waiter could wake and find
        // neither.
        MutexLock lock(mutex_);
        if (models) {
            models_ = std::move(models);
        } else {
            failedGeneration_ = generation;
            failure_ = failure;
        }
        loading_ = false;
    }
    changed_.notify_all();
}

std::shared_ptr<const DiarizationEngineModels> LocalDiarizer::loadedModels(std::stop_token token) {
    MutexLock lock(mutex_);
    if (models_) return models_;
    if (!loading_) {
        // Set under the lock before the thread exists, so a second caller waits for this load
        // instead of starting another.
        loading_ = true;
        // Assigning loader_ joins the old thread while mutex_ is held. This cannot deadlock:
        // loading_ was seen false under the lock, so the old runLoad has left its locked block and
        // has only notify_all to do.
        const std::uint64_t generation = ++generation_;
        // The previous load thread has finished its work; joining it here is brief.
        loader_ = std::jthread([this, generation](std::stop_token own) { runLoad(generation, own); });
    }
    // Ties this caller to one attempt. If load 1 fails but another caller starts load 2 before
    // this waiter runs again, it keeps waiting; should load 2 fail too, failedGeneration_ is 2,
    // awaited is 1, and the general message below is thrown.
    const std::uint64_t awaited = generation_;
    // The condition is read by the wait, with the lock held.
    changed_.wait(lock, token, [&]() AUREN_NO_THREAD_SAFETY_ANALYSIS { return !loading_; });
    // Models are looked at before the stop, so a load that finished in time is still returned;
    // diarize checks its token again afterwards.
    if (models_) return models_;
    if (token.stop_requested()) throw CancellationError();
    if (failedGeneration_ == awaited && failure_) std::rethrow_exception(failure_);
    throw AurenError::unavailable(
        "The speaker models could not be loaded. Reinstall them with murmel setup --speakers.");
}

DiarizerOutput LocalDiarizer::output(const DiarizationEngineResult& result, double processingSeconds) {
    DiarizerOutput output;
    for (const auto& segment : result.segments) {
        // A NaN or infinite quality is recorded as absent, so readers of the output meet only
        // finite values.
        output.segments.push_back(RawDiarizationSegment{
            segment.speaker, static_cast<double>(segment.start), static_cast<double>(segment.end),
            std::isfinite(segment.quality) ? std::optional<double>(segment.quality) : std::nullopt});
    }
    if (result.centroids) {
        for (const auto& [speaker, vector] : *result.centroids) output.centroids[speaker] = FloatVector{vector};
    }
    if (result.chunkEmbeddings) {
        for (const auto& chunk : *result.chunkEmbeddings) {
            // A chunk without a vector gives no window, so there can be fewer windows than engine
            // chunks.
            if (chunk.embedding.empty()) continue;
            output.windows.push_back(EmbeddingWindow{chunk.speaker, static_cast<double>(chunk.start),
                                                     static_cast<double>(chunk.end), FloatVector{chunk.embedding}});
        }
    }
    output.processingSeconds = processingSeconds;
    return output;
}

DiarizerOutput LocalDiarizer::diarize(const DiarizationRequest& request, const Progress& progress,
                                      std::stop_token stopToken) {
    DiarizationLog::throwIfStopped(stopToken);
    verifyModels();
    // Opened before the models are loaded, so an unreadable track fails without waiting for a
    // load.
    const Int16CAFSampleSource source(request.audio);
    // Taken before the wait for the models: processingSeconds includes the load time of a first
    // call, but not the file verification above.
    const BootClock::time_point started = clock_();
    const auto models = loadedModels(stopToken);
    DiarizationLog::throwIfStopped(stopToken);
    const DiarizationEngineConfig config = configuration_.offlineConfig(request.speakers);
    if (progress) progress(0.0);

    const auto elapsed = [&] { return std::chrono::duration<double>(clock_() - started).count(); };
    DiarizerOutput result;
    try {
        const DiarizationEngine::Progress prepared = [&progress](double done, double total) {
            // Written as a negated comparison so that a NaN total is skipped as well as one below
            // 1, which also rules out a division by zero.
            if (!progress || !(total >= 1)) return;
            // The engine's share ends at 0.95, and 1.0 is kept for the end of the call. 50 of 100
            // gives 0.475; 120 of 100 would give 1.14 and is capped at 0.95.
            progress(std::min(done * 0.95 / total, 0.95));
        };
        // engine_ is not null here: with a null engine runLoad publishes no models, and
        // loadedModels would have thrown.
        const DiarizationEngineResult engineResult = engine_->process(*models, source, config, prepared, stopToken);
        result = output(engineResult, elapsed());
    } catch (const DiarizationNoSpeech&) {
        // Silence counts as success: the empty result goes on to the log line and the final
        // progress below.
        result = DiarizerOutput{};
        result.processingSeconds = elapsed();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // Whatever error the engine raised after a stop is reported as cancellation, not as a
        // failure with repair advice.
        if (stopToken.stop_requested()) throw CancellationError();
        throw DiarizationLog::failed(
            error, "Try again; if it keeps failing, reinstall the speaker models with murmel setup --speakers.");
    }
    // A stop that came while the engine was finishing discards the result, and 1.0 is not reported
    // for it.
    DiarizationLog::throwIfStopped(stopToken);
    DiarizationLog::diarized(request.track, source.sampleCount(), result);
    if (progress) progress(1.0);
    return result;
}

}  // namespace auren
