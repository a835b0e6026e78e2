/*
 * Gets the audio of one block from at most two natural takes and then a system voice. paragraph()
 * returns the first take that passes its check or cannot be checked; after two failures it hands
 * the block and its best take to replacement(), which weighs the system voice against that take.
 * Synthesis and hearing run through takesTimed(), which returns errors as values so that failed
 * calls are timed too. RenderState carries the statistics and the checking switch from block to
 * block, while uncheckable_ lasts beyond one render.
 */
#include "AurenSynthesis/NaturalRendering/ParagraphTakes.hpp"

#include <chrono>
#include <exception>
#include <limits>
#include <span>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalVoiceResolution.hpp"

namespace auren {

namespace {

// The outcome of one call sent to the worker pool, with the seconds it took
// there whatever its end.
template <class T>
struct TakesTimedCall {
    // Once the call has run, exactly one of `value` and `error` is set.
    std::optional<T> value;
    std::exception_ptr error;
    double seconds = 0;
};

// The clock runs inside the worker's job, so time spent waiting for a worker is not counted.
// Whatever the call throws, cancellation included, comes back in `error`, and the caller has to
// look there before it reads `value`. `env` is used on the worker and must outlive the job.
template <class Call, class T = std::invoke_result_t<Call&, std::stop_token>>
Task<TakesTimedCall<T>> takesTimed(const SystemEnv* env, Call call) {
    auto work = offload([env, call = std::move(call)](std::stop_token stop) mutable {
        TakesTimedCall<T> outcome;
        const BootClock::time_point start = env->bootNow();
        try {
            outcome.value.emplace(call(stop));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcome.seconds = std::chrono::duration<double>(env->bootNow() - start).count();
        return outcome;
    });
    co_return co_await std::move(work);
}

// A failure that ends the block at once: a cancellation error, or any
// failure that arrives once the task has been cancelled.
bool takesEndsWithCancellation(const std::exception_ptr& error, const std::stop_token& token) {
    // Without the second test, a call that answers a stop with an ordinary error would count as a
    // failed take and lead to a retake.
    return error && (isCancellation(error) || token.stop_requested());
}

// What the checker hears of `samples` in `language`, timed on the worker
// pool; throws CancellationError when the hearing ends the block.
Task<TakesTimedCall<std::optional<std::string>>> takesHeard(const SystemEnv* env,
                                                            std::shared_ptr<SpeechChunkChecker> checker,
                                                            std::shared_ptr<const std::vector<float>> samples,
                                                            std::string language) {
    // The token stays tied to the task, so a stop requested during the hearing shows when it is
    // tested afterwards.
    const std::stop_token token = co_await currentToken();
    auto hearing = takesTimed(env, [checker = std::move(checker), samples = std::move(samples),
                                    language = std::move(language)](std::stop_token stop) {
        return checker->transcript(std::span<const float>(*samples), ParagraphTakes::sampleRate, language, stop);
    });
    TakesTimedCall<std::optional<std::string>> heard = co_await std::move(hearing);
    if (takesEndsWithCancellation(heard.error, token)) throw CancellationError();
    co_return heard;
}

// Word error rates are ratios of small counts: a system voice better by
// exactly the margin (0.35 against 0.2) must not lose to the rounding of
// 0.35 - 0.15, which lands just below 0.2.
constexpr double takesRateTolerance = 1e-9;

std::string takesWhole(std::int64_t value) { return std::to_string(value); }

// A rate as "%f" writes it.
std::string takesRate(double value) { return NumberText::fixed(value, 6); }

// A rate as a whole percentage, as "%.0f" writes rate × 100.
std::string takesPercent(double rate) { return NumberText::fixed(rate * 100, 0); }

}  // namespace

ParagraphTakes::ParagraphTakes(Services services, const SystemEnv& env) : services_(std::move(services)), env_(env) {}

bool ParagraphTakes::canCheck(std::string_view language) const { return !uncheckable_.contains(language); }

void ParagraphTakes::send(const NaturalSpeechEvent& event) const {
    if (services_.send) services_.send(event);
}

Task<std::vector<float>> ParagraphTakes::paragraph(Block block, RenderState* state) {
    const Log log("reading");
    const std::string language = NaturalVoiceResolution::language(block.voice.pack);
    // Blocks count paragraphs from 0, events and log lines from 1.
    const std::int64_t number = block.paragraph + 1;
    std::int64_t take = 1;
    bool retakeAllowed = true;
    bool retaken = false;
    // Describes the latest failure, which need not belong to the take kept in `best`.
    std::string reason;
    std::optional<Best> best;
    // Runs at most twice: the first failure sets up take 2, the second leaves through
    // replacement().
    for (;;) {
        const std::stop_token token = co_await currentToken();
        if (token.stop_requested()) throw CancellationError();

        const std::uint64_t seed = take == 1 ? firstSeed : secondSeed;
        auto synthesis = takesTimed(&env_, [backend = services_.backend, text = block.text, voice = block.voice,
                                             seed](std::stop_token stop) {
            return backend->synthesize(text, voice, seed, stop);
        });
        TakesTimedCall<std::vector<float>> made = co_await std::move(synthesis);
        // Added before the error is looked at, so the time of a failed take counts as well.
        state->stats.synthesisSeconds += made.seconds;

        if (made.error) {
            if (takesEndsWithCancellation(made.error, token)) throw CancellationError();
            reason = "the voice failed (" + errorDescription(made.error) + ")";
            log.error("Natural voice failed on paragraph %{public}ld, take %{public}ld",
                      {takesWhole(number), takesWhole(take)});
        } else if (made.value->empty()) {
            // Silence counts as a failure even with checks off. Like a thrown error, it leaves
            // `best` as it was, as there is nothing to score.
            reason = "the voice made no sound";
        } else if (!state->checking || !services_.checker) {
            co_return std::move(*made.value);
        } else {
            // Shared because the checker reads the samples on a worker while this coroutine keeps
            // them to return or store.
            auto shared = std::make_shared<const std::vector<float>>(std::move(*made.value));
            auto hearing = takesHeard(&env_, services_.checker, shared, language);
            TakesTimedCall<std::optional<std::string>> heard = co_await std::move(hearing);
            state->stats.checkSeconds += heard.seconds;
            // A failing checker says nothing about the take, so the take is used without a retake.
            // Checking stays on, and the next block is tried again.
            if (heard.error) {
                const std::string description = errorDescription(heard.error);
                log.error("Paragraph check failed to run: %{public}s", {description});
                send(NaturalSpeechEvents::CheckFailed{number, description});
                co_return *shared;
            }
            // The outer optional is filled because the call did not throw; an empty inner one
            // means that the checker cannot handle the language. Checks then stop for this render,
            // and uncheckable_ keeps later ones from starting them.
            if (!*heard.value) {
                state->checking = false;
                uncheckable_.insert(language);
                send(NaturalSpeechEvents::CheckUnavailable{language});
                co_return *shared;
            }
            const SpeechChunkCheck::Verdict verdict =
                SpeechChunkCheck::evaluate(block.text, **heard.value, language, block.spellings);
            send(NaturalSpeechEvents::Checked{number, take, verdict, heard.seconds});
            if (verdict.passed) co_return *shared;
            // Infinity lets the first scored take become the best. The comparison is strict, so
            // the earlier take stays on a tie: 0.30 followed by 0.30 keeps take 1.
            const double bar = best ? best->rate : std::numeric_limits<double>::infinity();
            if (verdict.wordErrorRate < bar) best = Best{*shared, verdict.wordErrorRate};
            reason = "it was heard with " + takesPercent(verdict.wordErrorRate) + "% of its words wrong";
            log.notice("Paragraph %{public}ld failed its check (take %{public}ld, WER %{public}f)",
                       {takesWhole(number), takesWhole(take), takesRate(verdict.wordErrorRate)});
        }

        // True only at the first failure, so a block adds at most 1 however its second take ends.
        if (retakeAllowed) state->stats.rerenders += 1;
        if (retaken) {
            auto replaced = replacement(std::move(block), language, std::move(best), std::move(reason), state);
            co_return co_await std::move(replaced);
        }
        take = 2;
        retakeAllowed = false;
        retaken = true;
    }
}

// Called after both natural takes have failed; `best` is empty when neither could be scored. The
// system voice's reading is neither timed nor caught here: its seconds stay out of the statistics
// and its errors pass to the caller.
Task<std::vector<float>> ParagraphTakes::replacement(Block block, std::string language, std::optional<Best> best,
                                                     std::string reason, RenderState* state) {
    const Log log("reading");
    const std::int64_t number = block.paragraph + 1;
    auto reading = offload([fallback = services_.fallback, text = block.text, voice = block.fallbackVoice,
                            language](std::stop_token stop) {
        return fallback->samples(text, voice, language, sampleRate, stop);
    });
    ParagraphFallback::Read read = co_await std::move(reading);

    // With no scored natural take there is nothing to compare, so the reading is used without
    // being heard.
    if (!best || !services_.checker) {
        state->stats.fallbacks += 1;
        send(NaturalSpeechEvents::FellBack{number, read.voice, reason});
        log.notice("Paragraph %{public}ld read by %{public}s instead", {takesWhole(number), read.voice});
        co_return std::move(read.samples);
    }

    auto shared = std::make_shared<const std::vector<float>>(std::move(read.samples));
    auto hearing = takesHeard(&env_, services_.checker, shared, language);
    TakesTimedCall<std::optional<std::string>> heard = co_await std::move(hearing);
    state->stats.checkSeconds += heard.seconds;

    // Stays empty when the checker fails or cannot handle the language. An unheard reading cannot
    // show that it is better, so the natural take is then kept.
    std::optional<double> rate;
    if (heard.error) {
        log.error("System voice check failed to run: %{public}s", {errorDescription(heard.error)});
    } else if (*heard.value) {
        rate = SpeechChunkCheck::evaluate(block.text, **heard.value, language, block.spellings).wordErrorRate;
    }
    // The system voice must win by the whole margin of 0.15. Against a best take of 0.40 it needs
    // 0.25 or less; against 0.10 the bar is -0.05, so even a faultless reading loses.
    if (rate && *rate <= best->rate - fallbackMargin + takesRateTolerance) {
        reason += ", " + read.voice + " with " + takesPercent(*rate) + "%";
        state->stats.fallbacks += 1;
        send(NaturalSpeechEvents::FellBack{number, read.voice, reason});
        log.notice("Paragraph %{public}ld read by %{public}s instead", {takesWhole(number), read.voice});
        co_return *shared;
    }
    state->stats.keptNatural += 1;
    send(NaturalSpeechEvents::KeptNatural{number, read.voice, best->rate, rate});
    // The log writes -1 for a reading without a rate, while the event above carries the empty
    // optional.
    log.notice("Paragraph %{public}ld keeps the natural voice: %{public}s heard with WER %{public}f",
               {takesWhole(number), read.voice, takesRate(rate.value_or(-1))});
    co_return std::move(best->samples);
}

}  // namespace auren
