#include "AurenWhisper/WhisperCppEngine.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <malloc.h>
#include <stop_token>
#include <thread>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Base/SideBySide.hpp"
#include "AurenCore/Base/ThreadBeside.hpp"
#include "AurenCore/Samples/SampleLevels.hpp"
#include "AurenWhisper/PromptAlignedSegmentSeeker.hpp"
#include "AurenWhisper/WhisperCppLog.hpp"
#include "AurenWhisper/WhisperModelShape.hpp"
#include "AurenWhisper/WhisperSpanSchedule.hpp"
#include "AurenWhisper/WhisperSpeechRanges.hpp"

#include "AurenWhisper/WhisperCppParameters.hpp"

namespace auren {

void WhisperCppEngine::alignedTimes(std::vector<float>& starts, std::vector<float>& ends,
                                    const std::vector<std::int64_t>& aligned, float start) {
    float from = start;
    for (std::size_t index = 0; index < aligned.size() && index < starts.size() && index < ends.size(); ++index) {
        if (aligned[index] < 0) continue;
        const float end = std::max(from, static_cast<float>(aligned[index]) / 100.0F);
        starts[index] = from;
        ends[index] = end;
        from = end;
    }
}

namespace {

// Bytes the allocator has handed out, in its arenas and in mapped blocks.
std::size_t cppEngineHeldBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct CppEngineContextFree {
    void operator()(whisper_context* context) const { whisper_free(context); }
};
struct CppEngineVadFree {
    void operator()(whisper_vad_context* context) const { whisper_vad_free(context); }
};
struct CppEngineStateFree {
    void operator()(whisper_state* state) const { whisper_free_state(state); }
};
struct CppEngineSegmentsFree {
    void operator()(whisper_vad_segments* segments) const { whisper_vad_free_segments(segments); }
};

whisper_alignment_heads_preset cppEnginePreset(WhisperModelShape::AlignmentHeads heads) {
    using Heads = WhisperModelShape::AlignmentHeads;
    switch (heads) {
    case Heads::tinyEnglish: return WHISPER_AHEADS_TINY_EN;
    case Heads::tiny: return WHISPER_AHEADS_TINY;
    case Heads::baseEnglish: return WHISPER_AHEADS_BASE_EN;
    case Heads::base: return WHISPER_AHEADS_BASE;
    case Heads::smallEnglish: return WHISPER_AHEADS_SMALL_EN;
    case Heads::small: return WHISPER_AHEADS_SMALL;
    case Heads::mediumEnglish: return WHISPER_AHEADS_MEDIUM_EN;
    case Heads::medium: return WHISPER_AHEADS_MEDIUM;
    case Heads::largeV2: return WHISPER_AHEADS_LARGE_V2;
    case Heads::largeV3: return WHISPER_AHEADS_LARGE_V3;
    case Heads::largeV3Turbo: return WHISPER_AHEADS_LARGE_V3_TURBO;
    }
    return WHISPER_AHEADS_NONE;
}

// Speech is padded by 1 s on each side before it is packed into chunks.
constexpr std::int64_t cppEngineSpeechPadding = 16000;
// The detector's pieces once a batch has started, in its first pieces.
constexpr std::int64_t cppEngineLaterPieces = 32;

constexpr const char* cppEngineDetectorFailed = "The voice activity detector failed.";
constexpr const char* cppEngineModelUnreadable = "The model file is not one whisper.cpp can read.";

// What the detector and the workers of a batch that grows share: the spans
// settled so far, which are taken, their outcomes, and whether the spans are
// all there are or the batch was given up.
struct CppEngineFeed {
    Mutex mutex;
    ConditionVariable changed;
    std::vector<SampleRange> spans AUREN_GUARDED_BY(mutex);
    std::vector<bool> taken AUREN_GUARDED_BY(mutex);
    std::vector<WhisperDecodeOutcome> outcomes AUREN_GUARDED_BY(mutex);
    bool complete AUREN_GUARDED_BY(mutex) = false;
    bool abandoned AUREN_GUARDED_BY(mutex) = false;
};

// What a running decode's callbacks see: the stop token, and the engine's
// count of windows.
struct CppEngineDecodeWatch {
    const std::stop_token* stopToken = nullptr;
    std::atomic<std::int64_t>* windows = nullptr;
};

bool cppEngineAbort(void* data) { return static_cast<const CppEngineDecodeWatch*>(data)->stopToken->stop_requested(); }

bool cppEngineEncoderBegins(whisper_context*, whisper_state*, void* data) {
    const auto* watch = static_cast<const CppEngineDecodeWatch*>(data);
    if (watch->stopToken->stop_requested()) return false;
    ++*watch->windows;
    return true;
}

}  // namespace

whisper_full_params whisperCppParameters(const WhisperCppSettings& settings, const WhisperDecodeOptions& options,
                                         int threads) {
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = threads;
    p.no_context = true;
    p.print_special = false;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.token_timestamps = true;
    p.max_tokens = settings.maxTokens;
    p.language = options.language ? options.language->c_str() : "auto";
    p.detect_language = false;
    p.suppress_blank = false;
    p.temperature = 0.0F;
    p.temperature_inc = settings.temperatureStep;
    p.entropy_thold = 2.4F;
    p.logprob_thold = -1.0F;
    p.no_speech_thold = 0.6F;
    p.greedy.best_of = 5;
    if (options.promptTokens && !options.promptTokens->empty()) {
        p.prompt_tokens = options.promptTokens->data();
        p.prompt_n_tokens = static_cast<int>(options.promptTokens->size());
    }
    return p;
}

struct WhisperCppEngine::Impl {
    WhisperCppSettings settings;
    std::unique_ptr<whisper_context, CppEngineContextFree> context;
    std::unique_ptr<whisper_vad_context, CppEngineVadFree> vad;
    std::vector<std::unique_ptr<whisper_state, CppEngineStateFree>> states;
    // The threads when the engine was made, which sized its decoder states.
    int threads = 1;
    bool warpedTimes = false;
    mutable std::atomic<std::int64_t> windows{0};

    // The threads of one call: the cores free now, which split a batch among
    // its workers.
    ThreadBudget::Grant threadsNow() const { return ThreadBudget::grant(settings.threads, settings.budget, 0); }

    // The threads of one span of a batch split as `split` says: a lease of
    // the cores free now, an even part of them for each of the split's
    // workers, held while the span decodes, so that a neighbour that starts
    // or ends during a long batch is met at its next span; the split's own
    // count when the threads are set by hand or there is no budget.
    // whisper.cpp's results depend on a decode's threads (its token
    // probabilities in the fourth digit, at times a token time or a word):
    // a span decodes as it would have on that count alone, and a batch on a
    // budget that reads the same free cores throughout as on that count.
    ThreadBudget::Grant spanThreads(const WhisperSpanSchedule::DecodeSplit& split) const {
        ThreadBudget::Grant grant;
        grant.threads = split.threadsEach;
        if (settings.threads > 0 || settings.budget == nullptr) return grant;
        grant.lease.emplace(settings.budget->take(0, static_cast<int>(std::max<std::size_t>(split.workers, 1))));
        grant.threads = grant.lease->threads();
        return grant;
    }

    whisper_full_params parameters(const WhisperDecodeOptions& options, int decodeThreads,
                                   CppEngineDecodeWatch* watch) const {
        whisper_full_params p = whisperCppParameters(settings, options, decodeThreads);
        p.abort_callback = cppEngineAbort;
        p.abort_callback_user_data = watch;
        p.encoder_begin_callback = cppEngineEncoderBegins;
        p.encoder_begin_callback_user_data = watch;
        return p;
    }

    WhisperResults decode(whisper_state* state, std::span<const float> samples, const WhisperDecodeOptions& options,
                          int decodeThreads, const std::stop_token& stopToken) const {
        CppEngineDecodeWatch watch{&stopToken, &windows};
        whisper_full_params p = parameters(options, decodeThreads, &watch);
        const int status = whisper_full_with_state(context.get(), state, p, samples.data(), static_cast<int>(samples.size()));
        // A stop before the encoder ends the decode early with what it has
        // so far, as if it had finished: that is no result.
        if (stopToken.stop_requested()) throw CancellationError();
        if (status != 0)
            throw AurenError::incomplete("The deep transcription engine stopped with status " + std::to_string(status) +
                                         ".");
        const whisper_token eot = whisper_token_eot(context.get());
        WhisperResults results;
        const int segments = whisper_full_n_segments_from_state(state);
        for (int segment = 0; segment < segments; ++segment) {
            WhisperSegment out;
            out.text = whisper_full_get_segment_text_from_state(state, segment);
            out.start = static_cast<float>(whisper_full_get_segment_t0_from_state(state, segment)) / 100.0F;
            out.end = static_cast<float>(whisper_full_get_segment_t1_from_state(state, segment)) / 100.0F;
            std::vector<PromptAlignedSegmentSeeker::TimedToken> tokens;
            std::vector<float> starts;
            std::vector<float> ends;
            std::vector<std::int64_t> aligned;
            const int count = whisper_full_n_tokens_from_state(state, segment);
            for (int index = 0; index < count; ++index) {
                const whisper_token_data data = whisper_full_get_token_data_from_state(state, segment, index);
                tokens.push_back({data.id, whisper_full_get_token_text_from_state(context.get(), state, segment, index),
                                  static_cast<float>(data.t0) / 100.0F, static_cast<float>(data.t1) / 100.0F, data.p});
                starts.push_back(tokens.back().start);
                ends.push_back(tokens.back().end);
                aligned.push_back(warpedTimes && data.id < eot ? data.t_dtw : -1);
            }
            if (warpedTimes) {
                alignedTimes(starts, ends, aligned, out.start);
                for (std::size_t index = 0; index < tokens.size(); ++index) {
                    tokens[index].start = starts[index];
                    tokens[index].end = ends[index];
                }
            }
            out.words = PromptAlignedSegmentSeeker::words(tokens, eot);
            results.push_back(std::move(out));
        }
        return results;
    }
};

WhisperCppEngine::WhisperCppEngine(const std::filesystem::path& modelFile, const WhisperCppSettings& settings)
    : impl_(std::make_unique<Impl>()) {
    WhisperCppLog::install();
    impl_->settings = settings;
    // The decoder states are sized by the cores free now; each call reads
    // them again for its threads.
    impl_->threads = impl_->threadsNow().threads;
    whisper_context_params contextParameters = whisper_context_default_params();
    contextParameters.use_gpu = false;
    const std::optional<WhisperModelShape> shape = WhisperModelShape::read(modelFile);
    if (const auto heads = shape ? shape->alignmentHeads() : std::nullopt) {
        // Flash attention stays on: the engines' whisper.cpp reads the
        // alignment heads from the decoder's plain attention to the audio.
        contextParameters.dtw_token_timestamps = true;
        contextParameters.dtw_aheads_preset = cppEnginePreset(*heads);
        impl_->warpedTimes = true;
    }
    impl_->context.reset(whisper_init_from_file_with_params_no_state(modelFile.c_str(), contextParameters));
    if (!impl_->context) throw AurenError::unavailable(cppEngineModelUnreadable);
    whisper_vad_context_params vadParameters = whisper_vad_default_context_params();
    // One thread: the detector runs a small graph for every 32 ms of audio,
    // and more threads spend their time waiting for each other at its
    // barriers (minutes for ten minutes of audio on a busy machine); its
    // results do not depend on the threads.
    vadParameters.n_threads = 1;
    vadParameters.use_gpu = false;
    impl_->vad.reset(whisper_vad_init_from_file_with_params(settings.voiceActivityModel.c_str(), vadParameters));
    if (!impl_->vad) throw AurenError::unavailable("The voice activity model did not load.");
    // The first state's buffers, as the allocator counts them (reserved,
    // touched or not), tell how many more fit in the budget.
    const std::size_t heldBefore = cppEngineHeldBytes();
    const auto makeState = [&] {
        impl_->states.emplace_back(whisper_init_state(impl_->context.get()));
        if (!impl_->states.back())
            throw AurenError::unavailable("The deep transcription model could not make a decoder state.");
    };
    makeState();
    const std::size_t heldAfter = cppEngineHeldBytes();
    const std::size_t stateBytes = heldAfter > heldBefore ? heldAfter - heldBefore : 0;
    const int states = WhisperSpanSchedule::statesWithin(settings.concurrentDecodes, impl_->threads, stateBytes,
                                                         settings.stateMemoryBudget);
    while (impl_->states.size() < static_cast<std::size_t>(states)) makeState();
}

WhisperCppEngine::~WhisperCppEngine() = default;

void WhisperCppEngine::checkModelFile(const std::filesystem::path& modelFile) {
    WhisperCppLog::install();
    whisper_context_params parameters = whisper_context_default_params();
    parameters.use_gpu = false;
    const std::unique_ptr<whisper_context, CppEngineContextFree> context(
        whisper_init_from_file_with_params_no_state(modelFile.c_str(), parameters));
    if (!context) throw AurenError::unavailable(cppEngineModelUnreadable);
    const whisper_token vocabulary = whisper_n_vocab(context.get());
    for (const whisper_token token : {whisper_token_eot(context.get()), whisper_token_sot(context.get()),
                                      whisper_token_beg(context.get()), whisper_token_transcribe(context.get())}) {
        if (token < 0 || token >= vocabulary)
            throw AurenError::unavailable("The model's vocabulary lacks the special tokens decoding needs.");
    }
}

std::vector<SampleRange> WhisperCppEngine::chunk(std::span<const float> samples, std::int64_t maxSamples) {
    whisper_vad_params parameters = whisper_vad_default_params();
    parameters.speech_pad_ms = 0;
    const std::unique_ptr<whisper_vad_segments, CppEngineSegmentsFree> segments(whisper_vad_segments_from_samples(
        impl_->vad.get(), parameters, samples.data(), static_cast<int>(samples.size())));
    if (!segments) throw AurenError::incomplete(cppEngineDetectorFailed);
    std::vector<SampleRange> speech;
    for (int index = 0; index < whisper_vad_segments_n_segments(segments.get()); ++index)
        speech.push_back({static_cast<std::int64_t>(whisper_vad_segments_get_segment_t0(segments.get(), index) * 160.0F),
                          static_cast<std::int64_t>(whisper_vad_segments_get_segment_t1(segments.get(), index) * 160.0F)});
    return WhisperSpanSchedule::packed(speech, static_cast<std::int64_t>(samples.size()), cppEngineSpeechPadding,
                                       maxSamples, samples);
}

WhisperDetectedDecode WhisperCppEngine::chunkAndDecode(std::span<const float> samples, std::int64_t maxSamples,
                                                       const WhisperSpanPlanner& planner,
                                                       const WhisperDecodeOptions& options, std::stop_token stopToken) {
    const auto total = static_cast<std::int64_t>(samples.size());
    const whisper_vad_params defaults = whisper_vad_default_params();
    const WhisperSpeechRanges::Settings speechSettings{defaults.threshold, defaults.min_speech_duration_ms,
                                                      defaults.min_silence_duration_ms, defaults.max_speech_duration_s};
    const std::int64_t piece = WhisperSpeechRanges::window * std::max(1, impl_->settings.detectorPieceFrames);
    CppEngineFeed feed;
    // The threads of the call until its split is settled; then each span
    // takes its own, and the detector still running a thread's lease.
    std::optional<ThreadBudget::Grant> granted = impl_->threadsNow();
    const int threads = granted->threads;
    std::optional<ThreadBudget::Lease> detectorThread;
    // The decodes stop when the caller stops, or when the batch is given up.
    std::stop_source decodeStop;
    const std::stop_callback forwardStop(stopToken, [&decodeStop] { decodeStop.request_stop(); });
    // Spans decoded in order: each worker takes the spans of its run, one
    // after the other.
    const bool ordered = static_cast<bool>(options.promptAfter);
    // Set before the workers start, and kept.
    WhisperSpanSchedule::DecodeSplit split;
    std::size_t beside = 0;
    const auto work = [&](std::size_t worker, whisper_state* state) {
        // The span this worker decoded last, what it gave and its prompt.
        std::optional<std::size_t> previous;
        WhisperDecodeOutcome previousOutcome;
        std::int64_t previousSamples = 0;
        std::optional<std::vector<std::int32_t>> previousPrompt;
        MutexLock lock(feed.mutex);
        for (;;) {
            std::optional<std::size_t> index;
            while (!feed.abandoned) {
                if (feed.complete || worker < beside) {
                    index = ordered ? WhisperSpanSchedule::nextInRun(feed.spans, feed.taken, worker, total, split.workers)
                                    : WhisperSpanSchedule::nextSpan(feed.spans, feed.taken, feed.complete);
                    if (index.has_value() || feed.complete) break;
                }
                feed.changed.wait(lock);
            }
            if (feed.abandoned || !index) return;
            feed.taken[*index] = true;
            const SampleRange range = feed.spans[*index];
            lock.unlock();
            const bool follows = ordered && previous && *previous + 1 == *index && !previousOutcome.error;
            WhisperDecodeOutcome outcome;
            std::optional<std::vector<std::int32_t>> prompt = options.promptTokens;
            std::optional<ThreadBudget::Grant> spanThreads;
            try {
                const WhisperSpanBefore before{previousOutcome.results, previousSamples, previousPrompt};
                const WhisperDecodeOptions spanOptions = options.after(follows ? &before : nullptr);
                prompt = spanOptions.promptTokens;
                spanThreads.emplace(impl_->spanThreads(split));
                outcome.results = impl_->decode(state,
                                                samples.subspan(static_cast<std::size_t>(range.start),
                                                                static_cast<std::size_t>(range.end - range.start)),
                                                spanOptions, spanThreads->threads, decodeStop.get_token());
            } catch (...) {
                outcome.error = std::current_exception();
            }
            spanFinished(range.end - range.start);
            spanThreads.reset();
            if (ordered) {
                previous = index;
                previousOutcome = outcome;
                previousSamples = range.end - range.start;
                previousPrompt = std::move(prompt);
            }
            lock.lock();
            feed.outcomes[*index] = std::move(outcome);
        }
    };
    // Declared after what they use, so joined before it goes.
    std::vector<std::jthread> workers;
    bool started = false;
    const auto publish = [&](const std::vector<SampleRange>& spans, bool complete) {
        {
            MutexLock lock(feed.mutex);
            for (std::size_t index = feed.spans.size(); index < spans.size(); ++index) {
                feed.spans.push_back(spans[index]);
                feed.taken.push_back(false);
                feed.outcomes.emplace_back();
            }
            feed.complete = complete;
        }
        feed.changed.notifyAll();
        if (started) return;
        // Runs of a track decoded in order are cut by the track's length,
        // known from the start.
        const std::optional<WhisperSpanSchedule::DecodeSplit> settled =
            ordered ? WhisperSpanSchedule::orderedSplit(threads, impl_->states.size(), total,
                                                        impl_->settings.orderedRunSamples)
                    : WhisperSpanSchedule::settledSplit(threads, impl_->states.size(), spans.size(), complete);
        if (!settled) return;
        split = *settled;
        beside = WhisperSpanSchedule::workersBesideDetector(split, threads);
        started = true;
        // The split is settled: the spans lease their own threads from here
        // on, and the detector, while it runs, one.
        if (!complete && impl_->settings.threads <= 0 && impl_->settings.budget != nullptr)
            detectorThread.emplace(impl_->settings.budget->take(1));
        granted.reset();
        for (std::size_t worker = 0; worker < split.workers; ++worker)
            workers.push_back(
                threadBeside([&work, worker, state = impl_->states[worker].get()] { work(worker, state); }));
    };
    const auto abandon = [&] {
        {
            MutexLock lock(feed.mutex);
            feed.abandoned = true;
        }
        feed.changed.notifyAll();
        decodeStop.request_stop();
        workers.clear();
    };
    try {
        whisper_vad_reset_state(impl_->vad.get());
        std::vector<float> probabilities;
        std::size_t chunksSettled = 0;
        bool complete = total == 0;
        if (complete) publish(planner({}, true), true);
        for (std::int64_t from = 0, count = 0; !complete; from += count) {
            if (stopToken.stop_requested()) throw CancellationError();
            // Once the batch has started the detector is far ahead of the
            // decodes: longer pieces, fewer calls (and log lines).
            count = std::min(started ? piece * cppEngineLaterPieces : piece, total - from);
            if (!whisper_vad_detect_speech_no_reset(impl_->vad.get(), samples.data() + from, static_cast<int>(count)))
                throw AurenError::incomplete(cppEngineDetectorFailed);
            const int frames = whisper_vad_n_probs(impl_->vad.get());
            if (frames != (count + WhisperSpeechRanges::window - 1) / WhisperSpeechRanges::window)
                throw AurenError::incomplete(cppEngineDetectorFailed);
            const float* found = whisper_vad_probs(impl_->vad.get());
            probabilities.insert(probabilities.end(), found, found + frames);
            complete = from + count >= total;
            const WhisperSpeechRanges::Found speech = WhisperSpeechRanges::speech(probabilities, speechSettings, complete);
            const std::vector<SampleRange> chunks = WhisperSpanSchedule::settledChunks(
                speech.speech, speech.settled, total, cppEngineSpeechPadding, maxSamples, complete, samples);
            if (!complete && chunks.size() == chunksSettled) continue;
            chunksSettled = chunks.size();
            // The detector is done: its thread is free before the spans
            // that waited for the whole track take theirs.
            if (complete) detectorThread.reset();
            publish(planner(chunks, complete), complete);
        }
    } catch (...) {
        abandon();
        throw;
    }
    workers.clear();
    // The workers have ended; the lock is only what the analysis checks for.
    MutexLock lock(feed.mutex);
    return {std::move(feed.spans), std::move(feed.outcomes)};
}

std::vector<WhisperDecodeOutcome> WhisperCppEngine::decodeBatch(const std::vector<std::span<const float>>& spans,
                                                                const WhisperDecodeOptions& options,
                                                                std::stop_token stopToken) {
    std::vector<WhisperDecodeOutcome> outcomes(spans.size());
    if (options.promptAfter) return decodeInOrder(spans, options, std::move(outcomes), stopToken);
    const WhisperSpanSchedule::DecodeSplit split =
        WhisperSpanSchedule::decodeSplit(impl_->threadsNow().threads, impl_->states.size(), spans.size());
    const std::vector<std::size_t> order = WhisperSpanSchedule::decodeOrder(spans);
    std::atomic<std::size_t> next{0};
    const auto work = [&](whisper_state* state) {
        for (std::size_t taken = next++; taken < order.size(); taken = next++) {
            const std::size_t index = order[taken];
            std::optional<ThreadBudget::Grant> spanThreads;
            try {
                spanThreads.emplace(impl_->spanThreads(split));
                outcomes[index].results = impl_->decode(state, spans[index], options, spanThreads->threads, stopToken);
            } catch (...) {
                outcomes[index].error = std::current_exception();
            }
            spanFinished(static_cast<std::int64_t>(spans[index].size()));
        }
    };
    {
        std::vector<std::jthread> threads;
        for (std::size_t worker = 1; worker < split.workers; ++worker)
            threads.push_back(threadBeside([&work, state = impl_->states[worker].get()] { work(state); }));
        if (split.workers > 0) work(impl_->states[0].get());
    }
    return outcomes;
}

std::vector<WhisperDecodeOutcome> WhisperCppEngine::decodeInOrder(const std::vector<std::span<const float>>& spans,
                                                                  const WhisperDecodeOptions& options,
                                                                  std::vector<WhisperDecodeOutcome> outcomes,
                                                                  std::stop_token stopToken) {
    // The spans laid end to end: their places in that stretch cut it into runs.
    std::vector<std::int64_t> starts;
    std::int64_t total = 0;
    for (const std::span<const float>& span : spans) {
        starts.push_back(total);
        total += static_cast<std::int64_t>(span.size());
    }
    const WhisperSpanSchedule::DecodeSplit split = WhisperSpanSchedule::orderedSplit(
        impl_->threadsNow().threads, impl_->states.size(), total, impl_->settings.orderedRunSamples);
    // The prompt each span was decoded with.
    std::vector<std::optional<std::vector<std::int32_t>>> prompts(spans.size(), options.promptTokens);
    const auto work = [&](std::size_t run, whisper_state* state) {
        std::optional<std::size_t> previous;
        for (std::size_t index = 0; index < spans.size(); ++index) {
            if (WhisperSpanSchedule::runOf(starts[index], total, split.workers) != run) continue;
            std::optional<ThreadBudget::Grant> spanThreads;
            try {
                const bool follows = previous && *previous + 1 == index && !outcomes[*previous].error;
                const WhisperSpanBefore before{follows ? outcomes[*previous].results : outcomes[index].results,
                                               follows ? static_cast<std::int64_t>(spans[*previous].size()) : 0,
                                               follows ? prompts[*previous] : options.promptTokens};
                const WhisperDecodeOptions spanOptions = options.after(follows ? &before : nullptr);
                prompts[index] = spanOptions.promptTokens;
                spanThreads.emplace(impl_->spanThreads(split));
                outcomes[index].results = impl_->decode(state, spans[index], spanOptions, spanThreads->threads, stopToken);
            } catch (...) {
                outcomes[index].error = std::current_exception();
            }
            spanFinished(static_cast<std::int64_t>(spans[index].size()));
            previous = index;
        }
    };
    {
        std::vector<std::jthread> threads;
        for (std::size_t worker = 1; worker < split.workers; ++worker)
            threads.push_back(threadBeside([&work, worker, state = impl_->states[worker].get()] { work(worker, state); }));
        if (split.workers > 0) work(0, impl_->states[0].get());
    }
    return outcomes;
}

WhisperResults WhisperCppEngine::decodeOne(std::span<const float> samples, const WhisperDecodeOptions& options,
                                           std::stop_token stopToken) {
    const ThreadBudget::Grant threads = impl_->threadsNow();
    return impl_->decode(impl_->states[0].get(), samples, options, threads.threads, stopToken);
}

std::optional<std::vector<std::int32_t>> WhisperCppEngine::tokenize(const std::string& text) {
    std::vector<whisper_token> tokens(text.size() + 8);
    int count = whisper_tokenize(impl_->context.get(), text.c_str(), tokens.data(), static_cast<int>(tokens.size()));
    if (count < 0) {
        tokens.resize(static_cast<std::size_t>(-count));
        count = whisper_tokenize(impl_->context.get(), text.c_str(), tokens.data(), static_cast<int>(tokens.size()));
    }
    if (count < 0) return std::nullopt;
    tokens.resize(static_cast<std::size_t>(count));
    return std::vector<std::int32_t>(tokens.begin(), tokens.end());
}

std::optional<std::int32_t> WhisperCppEngine::specialTokenBegin() const { return whisper_token_eot(impl_->context.get()); }

std::optional<std::int32_t> WhisperCppEngine::timestampTokenBegin() const {
    return whisper_token_beg(impl_->context.get());
}

std::int64_t WhisperCppEngine::windows() const noexcept { return impl_->windows; }
std::size_t WhisperCppEngine::decoderStates() const noexcept { return impl_->states.size(); }

bool WhisperCppEngine::knowsLanguage(const std::string& code) const {
    return !code.empty() && code != "auto" && whisper_lang_id(code.c_str()) >= 0;
}

}  // namespace auren
