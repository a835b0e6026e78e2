/*
 * Turns a track's samples into timed segments through a WhisperEngine. `transcribe` plans the
 * spans and gets their first decodes, `finished` retries failures and trims the segments,
 * `decodeKept` halves spans that gave no words though speech was expected, and `assembled` moves
 * span times to track times. During these decodes the engine calls back for the prompt taken from
 * the span before and for progress. A stop request ends the call with CancellationError and a span
 * that fails twice with an incomplete error, so no partial transcript is returned.
 */
#include "AurenWhisper/WhisperTranscriber.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Text/Parenthesized.hpp"
#include "AurenCore/Transcript/NonSpeechSegment.hpp"
#include "AurenWhisper/WhisperModelCatalog.hpp"
#include "AurenWhisper/WhisperPreviousText.hpp"
#include "AurenWhisper/WhisperSegments.hpp"
#include "AurenWhisper/WhisperSpanAudio.hpp"
#include "AurenWhisper/WhisperSpanPlan.hpp"
#include "AurenWhisper/WhisperSpanProgress.hpp"
#include "AurenWhisper/WhisperWordPauses.hpp"

namespace auren {

namespace {

// Offsets and counts are kept in samples and become seconds only by this rate: 80000 samples are 5
// s.
constexpr double transcriberRate = 16000.0;
// Spans at least this long that decode to nothing are halved.
constexpr double transcriberSplitSeconds = 8.0;
// Depths 0 and 1 may halve and depth 2 may not, so one planned span ends as four pieces at most.
constexpr int transcriberMaxDepth = 2;
// Quieter spans without recorded words are not expected to hold speech.
constexpr double transcriberSpeechDB = -50.0;
// Spans this quiet hold nothing to hear, whatever words the recorded
// transcript (whose times may be off) put in them: a paused or silent
// track's digital silence.
constexpr double transcriberSilenceDB = -80.0;

const Log& transcriberLog() {
    static const Log log("whisper");
    return log;
}

// Called around the long engine steps, so that a stop is reported as such and not as whatever the
// interrupted step gave back.
void transcriberCheckStop(const std::stop_token& stopToken) {
    if (stopToken.stop_requested()) throw CancellationError();
}

std::string transcriberTokenizerMissing() { return "The model's tokenizer is not loaded."; }

// The share of a track's progress that its span decodes take; the last
// step is the assembly.
constexpr double transcriberDecodedShare = 0.9;

// Range ends are exclusive, so end less start is the length.
std::int64_t transcriberSamplesOf(const std::vector<SampleRange>& spans) {
    std::int64_t samples = 0;
    for (const SampleRange& span : spans) samples += span.end - span.start;
    return samples;
}

// The engine tells `progress` of the spans it finishes while this lives.
class TranscriberSpanWatch {
public:
    // The callback holds `progress` by reference, so the progress must be declared before the
    // watch and outlive it.
    TranscriberSpanWatch(WhisperEngine& engine, WhisperSpanProgress& progress) : engine_(engine) {
        engine_.watchSpans([&progress](std::int64_t samples) { progress.decoded(samples); });
    }
    // The engine lives on after a `transcribe` call while the progress does not; the empty
    // callback unhooks it, also when a decode throws.
    ~TranscriberSpanWatch() { engine_.watchSpans({}); }
    // A copy's destructor would unhook the callback while the other watch still needs it.
    TranscriberSpanWatch(const TranscriberSpanWatch&) = delete;
    TranscriberSpanWatch& operator=(const TranscriberSpanWatch&) = delete;

private:
    WhisperEngine& engine_;
};

}  // namespace

// `model` is copied into `model_`, not moved, because `engineName_` is built from the parameter
// after it.
WhisperTranscriber::WhisperTranscriber(std::string model, std::unique_ptr<WhisperEngine> engine, bool withPrompt,
                                       bool withPreviousText)
    : model_(model),
      engineName_("whisper:" + model),
      engine_(std::move(engine)),
      withPrompt_(withPrompt),
      withPreviousText_(withPreviousText) {}

std::unique_ptr<WhisperTranscriber> WhisperTranscriber::load(const std::filesystem::path& root, const std::string& model,
                                                             const WhisperCppSettings& settings, const PinnedFile& pin,
                                                             const SystemEnv& env, std::stop_token stopToken) {
    const std::filesystem::path folder = root / model;
    // Checked before anything is loaded; the reason the install was not accepted is added to the
    // message when there is one.
    if (!WhisperModels::isInstalled(folder, model, pin, env)) {
        const std::optional<std::string> why = WhisperModels::notAccepted(folder, model, pin, env);
        throw AurenError::unavailable(WhisperModelCatalog::missingModelMessage(model) + (why ? " " + *why : ""));
    }
    transcriberCheckStop(stopToken);
    try {
        // Threads not set by hand come from the process's budget.
        WhisperCppSettings budgeted = settings;
        // The settings are copied so that the budget can be filled in. A thread count above 0 or a
        // budget the caller has set wins over the one from `env`.
        if (budgeted.threads <= 0 && budgeted.budget == nullptr) budgeted.budget = &env.threadBudget();
        auto engine =
            std::make_unique<WhisperCppEngine>(WhisperModels::modelFolder(folder, model) / pin.relativePath, budgeted);
        // A stop that came during the load discards the engine just built.
        transcriberCheckStop(stopToken);
        // Named after the file loaded: the pinned file is the model it is installed as.
        return std::make_unique<WhisperTranscriber>(DeepTranscriptionModel::loadedModel(model, pin.relativePath),
                                                    std::move(engine));
    } catch (const CancellationError&) {
        // Rethrown unchanged, since the handler below would turn a stop into an unavailable model.
        throw;
    } catch (...) {
        // A load that fails after a stop was asked for counts as stopped, not as a broken model.
        transcriberCheckStop(stopToken);
        throw AurenError::unavailable("The deep transcription model could not be loaded " +
                                      parenthesized(errorDescription(std::current_exception())) +
                                      ". Run murmel setup --whisper --force to install it again.");
    }
}

// Starts are rounded to the nearest second: 12.4 and an empty one give "2 stretches of audio (from
// 12 s, ?) could not be transcribed…". Infinite or NaN starts also print "?", as they cannot be
// rounded to an integer.
std::string WhisperTranscriber::incompleteMessage(const std::vector<std::optional<double>>& startSeconds) {
    const std::size_t n = startSeconds.size();
    std::string message = n == 1 ? "1 stretch of audio" : std::to_string(n) + " stretches of audio";
    message += " (from ";
    for (std::size_t index = 0; index < n; ++index) {
        if (index > 0) message += ", ";
        const std::optional<double>& start = startSeconds[index];
        message += start && std::isfinite(*start) ? std::to_string(std::llround(*start)) + " s" : "?";
    }
    return message + ") could not be transcribed, so the transcript would leave it out.";
}

// Gives the prompt as text tokens with one leading space, the form decoded words have as a rule.
// Tokens from `specialTokenBegin` up are dropped, so prompt text cannot bring in a control token.
// A missing tokenizer throws, so the returned optional always holds a value.
std::optional<std::vector<std::int32_t>> WhisperTranscriber::promptTokens(const std::string& prompt) {
    const std::optional<std::int32_t> specialTokenBegin = engine_->specialTokenBegin();
    if (!specialTokenBegin) throw AurenError::unavailable(transcriberTokenizerMissing());
    const auto first = prompt.find_first_not_of(" \t\n\r\v\f");
    const auto last = prompt.find_last_not_of(" \t\n\r\v\f");
    // A prompt of white space alone has no first character to cut from; `substr` at npos would
    // throw, so it becomes an empty string.
    const std::string trimmed = first == std::string::npos ? std::string() : prompt.substr(first, last - first + 1);
    std::optional<std::vector<std::int32_t>> tokens = engine_->tokenize(" " + trimmed);
    if (!tokens) throw AurenError::unavailable(transcriberTokenizerMissing());
    std::erase_if(*tokens, [&](std::int32_t token) { return token >= *specialTokenBegin; });
    return tokens;
}

// Works on the engine's own results, before `finished` has seen them, and so repeats its caption
// filter and clipping: text that the transcript drops must not prompt the next span.
std::optional<std::vector<std::int32_t>> WhisperTranscriber::promptAfter(
    const WhisperSpanBefore& before, const std::optional<std::vector<std::int32_t>>& vocabulary,
    std::int32_t specialTokenBegin) {
    const auto seconds = static_cast<float>(static_cast<double>(before.samples) / transcriberRate);
    // A span without samples has no words to hand on.
    if (!(seconds > 0)) return std::nullopt;
    // The kept segments as the decoder wrote them: each segment's text
    // between the timestamps of its start and end (where the engine has
    // them), as whisper_full hands a window's tokens on to the next.
    const std::optional<std::int32_t> timeBegin = engine_->timestampTokenBegin();
    // The text that prompted the span before (after the vocabulary) comes
    // first, as whisper_full carries its past text from window to window.
    std::vector<std::int32_t> written = WhisperPreviousText::history(before.prompt, vocabulary);
    // Two lists grow side by side. `written` is the prompt text with the earlier history and
    // timestamps; `textTokens` holds just this span's words, so that the check below judges them
    // without the history or timestamps mixed in.
    std::vector<std::int32_t> textTokens;
    std::vector<double> probabilities;
    for (const WhisperSegment& segment : before.results) {
        if (NonSpeechSegment::holdsNoSpeech(segment.text)) continue;
        const std::optional<WhisperSegment> kept = WhisperSegments::clipped(segment, seconds, specialTokenBegin);
        if (!kept) continue;
        const std::string words = WhisperSegments::withoutSpecialTokens(kept->text);
        if (words.empty()) continue;
        const std::optional<std::vector<std::int32_t>> tokens = engine_->tokenize(" " + words);
        // One segment that cannot be tokenized gives up the whole prompt rather than handing on
        // text with a gap.
        if (!tokens) return std::nullopt;
        // With timestamps known, a segment kept from 0 to 2.5 s is written as the token for 0, its
        // text tokens, then the token for 2.5.
        if (timeBegin) written.push_back(WhisperPreviousText::timestampToken(*timeBegin, kept->start));
        for (const std::int32_t token : *tokens)
            if (token < specialTokenBegin) {
                textTokens.push_back(token);
                written.push_back(token);
            }
        if (timeBegin) written.push_back(WhisperPreviousText::timestampToken(*timeBegin, kept->end));
        for (const WhisperTimedWord& word : WhisperSegments::textWords(*kept, specialTokenBegin))
            probabilities.push_back(static_cast<double>(word.probability));
    }
    // Decided once for the whole span, after all its segments: unlikely or repeating words would
    // otherwise be fed into the next decode.
    if (!WhisperPreviousText::carries(probabilities, textTokens)) return std::nullopt;
    return WhisperPreviousText::prompt(vocabulary, written);
}

// The dereference relies on `promptTokens` throwing instead of returning an empty optional.
std::int64_t WhisperTranscriber::promptTokenCount(const std::string& text) {
    return static_cast<std::int64_t>(promptTokens(text)->size());
}

std::vector<DeepTranscribedSegment> WhisperTranscriber::transcribe(const DeepTranscriptionRequest& request,
                                                                   const Progress& progress, std::stop_token stopToken) {
    transcriberCheckStop(stopToken);
    // No samples means no segments, and neither the tokenizer is asked for nor progress reported.
    if (request.samples.empty()) return {};
    WhisperDecodeOptions options;
    // A language the engine does not know is left out of the options instead of failing the call.
    if (request.language && engine_->knowsLanguage(*request.language)) options.language = request.language;
    if (!request.prompt.empty()) {
        // Counted (and the tokenizer required) whether or not the decodes take it.
        const std::optional<std::vector<std::int32_t>> tokens = promptTokens(request.prompt);
        if (withPrompt_) options.promptTokens = tokens;
    }
    // Without a tokenizer there is no bound between text and special tokens, so the spans are
    // decoded without the text before them.
    const std::optional<std::int32_t> textEnd = engine_->specialTokenBegin();
    // The vocabulary and the bound are copied into the callback, but `this` is a plain pointer:
    // the options must not be used after the transcriber is gone. The vocabulary is empty when
    // `withPrompt_` is off.
    if (withPreviousText_ && textEnd)
        options.promptAfter = [this, vocabulary = options.promptTokens, end = *textEnd](const WhisperSpanBefore& before) {
            return promptAfter(before, vocabulary, end);
        };
    const std::span<const float> samples(request.samples);
    const auto total = static_cast<std::int64_t>(samples.size());
    // The decodes fill the progress from 0 to 0.9; the final 1.0 is sent once the segments are
    // assembled.
    WhisperSpanProgress pass(progress, total, 0.0, transcriberDecodedShare);
    WhisperDetectedDecode detected;
    if (WhisperSpanPlan::fitsOneWindow(total)) {
        // A track that fits one window is decoded whole, as whisper_full
        // decodes it: one encoder run, no detector pass over it.
        detected.spans = {{0, total}};
        // The one span is known from the start, so the plan is declared complete at once.
        pass.planned(total, true);
        const TranscriberSpanWatch watch(*engine_, pass);
        detected.outcomes = engine_->decodeBatch({samples}, options, stopToken);
    } else {
        // Turns the chunks it is given into spans, splitting by the recorded words and the size
        // limit. The progress learns their total here, before the engine can decode the spans
        // returned.
        const WhisperSpanPlanner planner = [&](const std::vector<SampleRange>& chunks, bool complete) {
            std::vector<SampleRange> planned =
                WhisperSpanPlan::settled(chunks, total, request.recordedWords, WhisperSpanPlan::maxSamples, complete);
            pass.planned(transcriberSamplesOf(planned), complete);
            return planned;
        };
        const TranscriberSpanWatch watch(*engine_, pass);
        detected = engine_->chunkAndDecode(samples, WhisperSpanPlan::packedSamples, planner, options, stopToken);
    }
    const std::vector<SampleRange>& ranges = detected.spans;
    const std::vector<std::int64_t> recorded = WhisperSpanPlan::recordedPositions(request.recordedWords);
    std::vector<Span> spans;
    for (const SampleRange& range : ranges) {
        // The ranges are half open, so a recorded word exactly on the border of two adjoining
        // spans counts once, for the later one.
        const auto inside = std::count_if(recorded.begin(), recorded.end(),
                                          [&](std::int64_t p) { return range.start <= p && p < range.end; });
        // Spans are views into the request's samples, not copies, and hold only as long as the
        // request does.
        spans.push_back({range.start,
                         samples.subspan(static_cast<std::size_t>(range.start),
                                         static_cast<std::size_t>(range.end - range.start)),
                         static_cast<std::int64_t>(inside)});
    }
    // Without a known bound the largest value lets tokens through as text; `assembled` then throws
    // if there are segments to write out.
    const std::int32_t specialTokenBegin =
        engine_->specialTokenBegin().value_or(std::numeric_limits<std::int32_t>::max());
    // `Choice` refers to the local options and positions, so it must not leave this call.
    const Choice choice{options, recorded, specialTokenBegin, stopToken};
    std::vector<WhisperResults> first;
    // Outcomes pair with spans by index, so both must keep the order in which the engine returned
    // them.
    if (!spans.empty()) first = finished(spans, std::move(detected.outcomes), options, specialTokenBegin, stopToken);
    const std::vector<Decoded> decoded = decodeKept(spans, std::move(first), choice, 0);
    // Counts planned spans, not halves, and only when no decode has thrown.
    chunkCount_ += static_cast<std::int64_t>(ranges.size());
    std::vector<DeepTranscribedSegment> result = assembled(decoded);
    if (progress) progress(1.0);
    return result;
}

// An unheard span becomes an empty segment with its last field true over the span's whole length:
// offset 320000 and count 160000 give 20 s to 30 s. Decoded segments count from their span's
// start, so in that span a segment at 1.5 s moves to 21.5 s.
std::vector<DeepTranscribedSegment> WhisperTranscriber::assembled(const std::vector<Decoded>& decoded) {
    std::vector<DeepTranscribedSegment> result;
    for (const Decoded& span : decoded)
        if (span.unheard)
            result.push_back({"", static_cast<double>(span.offset) / transcriberRate,
                              static_cast<double>(span.offset + span.count) / transcriberRate, {}, true});
    std::vector<WhisperSegment> shifted;
    for (const Decoded& span : decoded)
        for (const WhisperSegment& segment : span.results)
            shifted.push_back(segment.shifted(static_cast<float>(static_cast<double>(span.offset) / transcriberRate)));
    const std::optional<std::int32_t> specialTokenBegin = engine_->specialTokenBegin();
    // Unheard marks need no tokenizer, but words do. The check also guards the dereference in the
    // loop below, which runs only when `shifted` holds something.
    if (!specialTokenBegin && !shifted.empty()) throw AurenError::unavailable(transcriberTokenizerMissing());
    for (const WhisperSegment& segment : shifted) {
        DeepTranscribedSegment out{WhisperSegments::withoutSpecialTokens(segment.text), segment.start, segment.end, {}, false};
        for (const WhisperTimedWord& word : WhisperSegments::textWords(segment, *specialTokenBegin))
            out.words.push_back({word.text, word.start, word.end, static_cast<double>(word.probability)});
        result.push_back(std::move(out));
    }
    // The stable sort keeps span order among equal starts and leaves an unheard mark ahead of a
    // decoded segment that starts with it.
    std::stable_sort(result.begin(), result.end(),
                     [](const DeepTranscribedSegment& a, const DeepTranscribedSegment& b) { return a.start < b.start; });
    return result;
}

// `results` must hold one entry for each span, by index. The pieces of a halved span are inserted
// where the span stood, so the output stays in track order.
std::vector<WhisperTranscriber::Decoded> WhisperTranscriber::decodeKept(const std::vector<Span>& spans,
                                                                        std::vector<WhisperResults> results,
                                                                        const Choice& choice, int depth) {
    std::vector<Decoded> out;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        const auto count = static_cast<std::int64_t>(span.samples.size());
        const std::int64_t words = WhisperSegments::wordCount(results[i]);
        const double level = WhisperSpanAudio::levelDB(span.samples);
        // At -60 dB a span is expected to hold speech if it has a recorded word, and not
        // otherwise; at -40 dB it is expected either way, at -85 dB never.
        const bool speechExpected =
            level > transcriberSilenceDB && (span.recordedWords > 0 || level > transcriberSpeechDB);
        // Words that were decoded are kept whatever the level says; the expectation matters only
        // for a span without any.
        if (words > 0) {
            out.push_back({span.offset, count, std::move(results[i]), false});
        } else if (speechExpected && static_cast<double>(count) / transcriberRate >= transcriberSplitSeconds &&
                   depth < transcriberMaxDepth) {
            ++splits_;
            const auto cut = static_cast<std::int64_t>(WhisperSpanAudio::quietestCut(span.samples));
            std::vector<Span> halves;
            // The cut counts from the span's start and the offset moves it onto the track: offset
            // 320000, count 160000 and cut 70000 give 320000 to 390000 and 390000 to 480000.
            for (const auto& [from, to] : {std::pair{std::int64_t{0}, cut}, std::pair{cut, count}}) {
                const std::int64_t start = span.offset + from;
                const std::int64_t end = span.offset + to;
                // Recorded words are counted anew for each half, so one half may be expected to
                // hold speech while the other is not.
                const auto inside = std::count_if(choice.recordedSamples.begin(), choice.recordedSamples.end(),
                                                  [&](std::int64_t p) { return start <= p && p < end; });
                halves.push_back({start,
                                  span.samples.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
                                  static_cast<std::int64_t>(inside)});
            }
            // The halves go through the same retry and trimming as first decodes, so a half that
            // fails twice fails the whole call. A half under 8 s is not cut again: 10 s cut at 4 s
            // stops there.
            std::vector<Decoded> inner = decodeKept(
                halves, decode(halves, choice.options, choice.specialTokenBegin, choice.stopToken), choice, depth + 1);
            std::move(inner.begin(), inner.end(), std::back_inserter(out));
        } else {
            // Reached by spans that are quiet, too short to halve or already at full depth; only
            // those expected to hold speech are marked unheard.
            out.push_back({span.offset, count, std::move(results[i]), speechExpected});
        }
    }
    // Only the outermost call logs, after the splits of the deeper ones have been added.
    if (depth == 0)
        transcriberLog().info("Deep transcription: %{public}ld chunks kept without the prompt, %{public}ld decoded again in halves",
                              {std::to_string(fallbacks_), std::to_string(splits_)});
    return out;
}

// Decodes the halves; the first decodes of the planned spans come from `transcribe` and go to
// `finished` directly.
std::vector<WhisperResults> WhisperTranscriber::decode(const std::vector<Span>& spans, const WhisperDecodeOptions& options,
                                                       std::int32_t specialTokenBegin, std::stop_token stopToken) {
    std::vector<std::span<const float>> samples;
    for (const Span& span : spans) samples.push_back(span.samples);
    return finished(spans, engine_->decodeBatch(samples, options, stopToken), options, specialTokenBegin, stopToken);
}

std::vector<WhisperResults> WhisperTranscriber::finished(const std::vector<Span>& spans,
                                                         std::vector<WhisperDecodeOutcome> outcomes,
                                                         const WhisperDecodeOptions& options,
                                                         std::int32_t specialTokenBegin, std::stop_token stopToken) {
    // Makes the indexes below valid for every span; an outcome the batch did not return stands as
    // one without segments or error.
    outcomes.resize(spans.size());
    // Comes before the errors are looked at, so spans cut off by a stop are not decoded again.
    transcriberCheckStop(stopToken);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (!outcomes[i].error) continue;
        try {
            outcomes[i] = {engine_->decodeOne(spans[i].samples, options, stopToken), nullptr};
        } catch (...) {
            // Kept instead of thrown, so the remaining failed spans still get their second try. If
            // the exception came from a stop, the check below ends the call.
            outcomes[i] = {{}, std::current_exception()};
        }
        transcriberCheckStop(stopToken);
    }
    // Failures are gathered before throwing, so the message names each failed span and not just
    // the first.
    std::vector<std::optional<double>> failedStarts;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (!outcomes[i].error) continue;
        // The log cuts to whole seconds while the message rounds: offset 28000 is 1.75 s, logged
        // as 1 and reported as 2.
        transcriberLog().error("Deep transcription: a chunk at %{public}ld s could not be decoded: %{public}s",
                               {std::to_string(spans[i].offset / 16000), errorDescription(outcomes[i].error)});
        failedStarts.emplace_back(static_cast<double>(spans[i].offset) / transcriberRate);
    }
    if (!failedStarts.empty()) throw AurenError::incomplete(incompleteMessage(failedStarts));
    std::vector<WhisperResults> results;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Segment times count from the span's start, so its length in seconds is the limit they
        // are clipped to.
        const auto seconds = static_cast<float>(static_cast<double>(spans[i].samples.size()) / transcriberRate);
        WhisperResults clipped;
        if (seconds > 0)
            for (const WhisperSegment& segment : outcomes[i].results) {
                // Captions of sounds are not words heard.
                if (NonSpeechSegment::holdsNoSpeech(segment.text)) continue;
                // A segment of which clipping leaves nothing is dropped.
                if (auto kept = WhisperSegments::clipped(segment, seconds, specialTokenBegin)) clipped.push_back(std::move(*kept));
            }
        // The engine's word times run on through the pauses of the span.
        if (!clipped.empty())
            clipped = WhisperWordPauses::outsidePauses(std::move(clipped), WhisperWordPauses::pauses(spans[i].samples));
        // Added even when empty, so that `results[i]` stays the decode of `spans[i]` for
        // `decodeKept`.
        results.push_back(std::move(clipped));
    }
    return results;
}

}  // namespace auren
