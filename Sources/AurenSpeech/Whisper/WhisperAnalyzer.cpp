#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenAudio/Files/AudioFileDecoder.hpp"
#include "AurenSpeech/Engine/AnalyzerInputConverter.hpp"

namespace auren {

namespace {

std::int64_t whisperSamplesOf(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * WhisperAnalyzer::sampleRate));
}

double whisperSecondsOf(std::int64_t samples) { return static_cast<double>(samples) / WhisperAnalyzer::sampleRate; }

std::string whisperTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The loudness of a stretch of audio in frames of 20 ms, and which frames
// hold speech: louder than a tenth of the stretch's loud frames (the 90th
// percentile), and than a floor well under any voice.
class WhisperFrameLevels {
public:
    static constexpr std::int64_t frameSamples = 320;

    WhisperFrameLevels(std::span<const float> samples, std::int64_t firstSample) : first_(firstSample) {
        for (std::size_t from = 0; from < samples.size(); from += frameSamples) {
            const std::size_t to = std::min(samples.size(), from + static_cast<std::size_t>(frameSamples));
            double sum = 0;
            for (std::size_t index = from; index < to; ++index) sum += static_cast<double>(samples[index]) * samples[index];
            levels_.push_back(std::sqrt(sum / static_cast<double>(to - from)));
        }
        std::vector<double> sorted = levels_;
        if (!sorted.empty()) {
            const auto at = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() * 9 / 10);
            std::nth_element(sorted.begin(), at, sorted.end());
            threshold_ = std::max(0.002, *at / 10);
        }
    }

    // The seconds of speech between two stream times.
    double speechSeconds(double from, double to) const {
        std::size_t count = 0;
        for (std::size_t frame = frameAt(from); frame < std::min(levels_.size(), frameAt(to)); ++frame)
            if (levels_[frame] > threshold_) ++count;
        return static_cast<double>(count * frameSamples) / WhisperAnalyzer::sampleRate;
    }

private:
    std::size_t frameAt(double time) const {
        const double frame = (time * WhisperAnalyzer::sampleRate - static_cast<double>(first_)) / frameSamples;
        return frame <= 0 ? 0 : static_cast<std::size_t>(std::llround(frame));
    }

    std::int64_t first_;
    std::vector<double> levels_;
    double threshold_ = 0.002;
};

// The most speech a word of `text` holds: for each letter or digit (not the
// marks around it, which say nothing), and a character outside ASCII (a
// syllable of a language written without spaces, whose words are runs of
// them) as much as a syllable.
double whisperMostSpeechSeconds(const std::string& text) {
    double most = WhisperAnalyzer::collapsedSeconds;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && std::isalnum(byte) != 0) most += WhisperAnalyzer::collapsedLetterSeconds;
        else if (byte >= 0xC0) most += WhisperAnalyzer::collapsedSyllableSeconds;
    }
    return most;
}

// The first word of `words` placed over more speech than a word holds.
std::optional<std::size_t> firstCollapsed(const std::vector<WhisperStreamWord>& words, const WhisperFrameLevels& levels) {
    for (std::size_t index = 0; index < words.size(); ++index) {
        const double most = whisperMostSpeechSeconds(words[index].text);
        if (levels.speechSeconds(words[index].start, words[index].end) > most) return index;
    }
    return std::nullopt;
}

}  // namespace

WhisperAnalyzer::WhisperAnalyzer(Module module, std::string language, std::unique_ptr<WhisperWindowDecoder> decoder,
                                 WhisperAnalyzerTuning tuning, std::optional<std::string> engine)
    : module_(std::move(module)),
      language_(std::move(language)),
      tuning_(tuning),
      engine_(std::move(engine)),
      decoder_(std::move(decoder)),
      timeline_(sampleRate),
      agreement_(tuning.leadSeconds),
      // Never so long that audio leaves the window before a decode heard it.
      pace_(tuning.stepSeconds, tuning.maxWindowSeconds / 2, sampleRate) {}

WhisperAnalyzer::~WhisperAnalyzer() {
    cancelAndFinishNow();
    MutexLock lock(threadMutex_);
    if (thread_.joinable()) thread_.join();
}

void WhisperAnalyzer::setContext(const std::vector<std::string>& contextualStrings) {
    std::vector<std::string> kept;
    for (const auto& text : contextualStrings)
        if (std::string trimmed = whisperTrimmed(text); !trimmed.empty()) kept.push_back(std::move(trimmed));
    MutexLock lock(mutex_);
    prompt_ = joined(kept, ", ");
}

std::string WhisperAnalyzer::prompt() const {
    MutexLock lock(mutex_);
    return prompt_;
}

void WhisperAnalyzer::start(AnalyzerInputSource input) {
    MutexLock lock(threadMutex_);
    if (thread_.joinable()) throw AurenError::invalidInput("The speech analysis has already started.");
    if (cancelled_) throw CancellationError();
    thread_ = std::thread([this, input = std::move(input)] { runLive(input); });
}

void WhisperAnalyzer::runLive(const AnalyzerInputSource& input) {
    try {
        while (!cancelled_) {
            std::optional<AnalyzerInput> next = input(cancel_.get_token());
            if (!next) break;
            if (next->sampleRate != sampleRate) throw AurenError::invalidInput("Unsupported PCM frame format.");
            MutexLock lock(mutex_);
            if (cancelled_) break;
            feed(next->samples, next->startTime, true);
        }
        MutexLock lock(mutex_);
        if (!cancelled_) finishAnalysis();
    } catch (...) {
        // A decode aborted by cancelling ends nothing more: the sequence
        // has ended already.
        if (cancelled_) return;
        liveError_ = std::current_exception();
        results_.fail(liveError_);
    }
}

void WhisperAnalyzer::analyzeSequence(AudioFileDecoder& file, std::stop_token token) {
    // The caller's stop aborts a running decode as cancelling does.
    const std::stop_callback stopDecodes(token, [this] { cancel_.request_stop(); });
    try {
        AnalyzerInputConverter::convertFile(file, sampleRate, [&](const std::vector<AnalyzerInput>& inputs) {
            if (token.stop_requested()) throw CancellationError();
            MutexLock lock(mutex_);
            if (cancelled_) return;
            for (const auto& input : inputs) feed(input.samples, input.startTime, false);
        });
    } catch (const CancellationError&) {
        if (token.stop_requested()) throw;
        // The analysis was cancelled: what was decoded so far stands.
    }
}

void WhisperAnalyzer::finalizeAndFinishThroughEndOfInput() {
    {
        MutexLock lock(threadMutex_);
        if (thread_.joinable()) {
            thread_.join();
            if (liveError_) std::rethrow_exception(liveError_);
            return;
        }
    }
    MutexLock lock(mutex_);
    if (cancelled_) return;
    try {
        finishAnalysis();
    } catch (...) {
        if (cancelled_) return;
        results_.fail(std::current_exception());
        throw;
    }
}

void WhisperAnalyzer::cancelAndFinishNow() noexcept {
    cancelled_ = true;
    cancel_.request_stop();
    results_.cancel();
}

std::optional<SpeechResult> WhisperAnalyzer::nextResult(std::stop_token token) { return results_.next(token); }

void WhisperAnalyzer::feed(std::span<const float> samples, double startTime, bool live) {
    if (finished_ || samples.empty()) return;
    timeline_.append(startTime, static_cast<std::int64_t>(samples.size()));
    ring_.insert(ring_.end(), samples.begin(), samples.end());
    const std::int64_t position = timeline_.position();
    if (!live) {
        if (position - decodedThrough_ >= whisperSamplesOf(tuning_.fileStepSeconds)) decodeWindow(false, position);
        return;
    }
    // The audio held past the window's end waits for the next window.
    if (const std::int64_t end = pace_.nextEnd(decodedThrough_); position >= end) decodeWindow(false, end);
}

void WhisperAnalyzer::decodeWindow(bool finishing, std::int64_t end) {
    decodedThrough_ = end;
    // Audio the window cannot hold any more is settled with what was heard
    // in it (a word running past the cut included, so the window starts
    // after it). Audio no decode has heard yet stays, however long the
    // window grows: after decodes that failed, or that heard nothing though
    // there was speech, settling it would lose its words unheard.
    const std::int64_t oldest = std::min(end - whisperSamplesOf(tuning_.maxWindowSeconds), heardThrough_);
    if (whisperSamplesOf(agreement_.committed()) < oldest) report(agreement_.skipTo(whisperSecondsOf(oldest)));
    // Never past the audio held, should a word be placed past its window. The
    // window starts its lead before the settled audio (within its longest
    // length): the model places the end of the last final word into the next
    // word often enough, and a window cut there would not hear that word.
    const std::int64_t committed = std::clamp(whisperSamplesOf(agreement_.committed()), ringStart_, end);
    const std::int64_t earliest = std::min(std::max(ringStart_, oldest), committed);
    const std::int64_t start = std::clamp(committed - whisperSamplesOf(tuning_.leadSeconds), earliest, committed);
    ring_.erase(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(start - ringStart_));
    ringStart_ = start;
    timeline_.forgetBefore(start);
    if (committed >= end) {
        heardThrough_ = end;
        if (finishing) report(agreement_.finish({}, whisperSecondsOf(end)));
        return;
    }

    // The contextual strings, then the words the window follows on from.
    std::string prompt = prompt_;
    if (std::string finals = agreement_.lastFinalText(tuning_.promptWords); !finals.empty())
        prompt += (prompt.empty() ? "" : " ") + finals;
    const auto decodeStart = tuning_.clock ? tuning_.clock() : std::chrono::steady_clock::time_point{};
    const WhisperFrameLevels levels(std::span<const float>(ring_).first(static_cast<std::size_t>(end - ringStart_)),
                                    ringStart_);
    std::vector<WhisperStreamWord> words;
    for (;;) {
        try {
            words = decodeFrom(start, end, prompt);
            // A word over seconds of speech is a decode that lost its place
            // there: what it heard before stands, and the audio from that word
            // on is decoded again, prompted with the words before. Where that
            // decode collapses too, the next decode hears its collapsed word
            // again (the last decode keeps it). That decode failing fails this
            // one: the window is decoded again as a whole.
            if (const auto collapsed = firstCollapsed(words, levels)) {
                const std::int64_t again = std::clamp(whisperSamplesOf(words[*collapsed].start), start, end);
                words.resize(*collapsed);
                // The same audio under the same prompt decodes the same way:
                // from its first word, the decode is tried again without the
                // final words that led it there.
                std::string followed = words.empty() ? prompt_ : prompt;
                for (const auto& word : words) followed += (followed.empty() ? "" : " ") + word.text;
                std::vector<WhisperStreamWord> more = decodeFrom(again, end, followed);
                if (!finishing)
                    if (const auto next = firstCollapsed(more, levels)) more.resize(*next);
                const double after = words.empty() ? 0.0 : words.back().end;
                for (auto& word : more)
                    if (word.end > after) words.push_back(std::move(word));
            }
            failedDecodes_ = 0;
            break;
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            // The window's audio stays: it is decoded again, live once more
            // audio has come (as long as the failed decode took), when
            // finishing at once.
            if (cancelled_ || ++failedDecodes_ > tuning_.failedDecodeRetries) throw;
            if (finishing) continue;
            if (tuning_.clock)
                pace_.decoded(end, std::chrono::duration<double>(tuning_.clock() - decodeStart).count());
            return;
        }
    }
    if (tuning_.clock && !finishing)
        pace_.decoded(end, std::chrono::duration<double>(tuning_.clock() - decodeStart).count());
    if (finishing) {
        heardThrough_ = end;
        report(agreement_.finish(words, whisperSecondsOf(end)));
    } else if (words.empty()) {
        // Over speech the model missed, the next decode hears the audio
        // again (a few times in a row at most). Otherwise the audio before
        // the kept end is settled with the words the decode before heard in
        // it: a volatile result already reported for them cannot be taken
        // back, and they stand whether speech follows or not.
        // The speech checked is that of the window's end, and all of the
        // audio no decode has heard yet where that is longer (after a long
        // step, or decodes that failed).
        const double endTime = whisperSecondsOf(end);
        const double unheard = std::min(endTime - endingSeconds, whisperSecondsOf(heardThrough_));
        if (missedSpeech_ < tuning_.missedSpeechWaits &&
            levels.speechSeconds(unheard, endTime) >= endingSpeechSeconds) {
            ++missedSpeech_;
            return;
        }
        heardThrough_ = end;
        const double kept = endTime - tuning_.silenceKeepSeconds;
        if (kept > agreement_.committed()) report(agreement_.skipTo(kept));
    } else {
        heardThrough_ = end;
        missedSpeech_ = 0;
        report(agreement_.agree(words));
    }
}

std::vector<WhisperStreamWord> WhisperAnalyzer::decodeFrom(std::int64_t start, std::int64_t end,
                                                            const std::string& prompt) {
    const WhisperWindow window{std::span<const float>(ring_).subspan(static_cast<std::size_t>(start - ringStart_),
                                                                     static_cast<std::size_t>(end - start)),
                               whisperSecondsOf(start), language_, prompt};
    const std::vector<WhisperWindowWord> heard = decoder_->decode(window, cancel_.get_token());
    if (cancelled_) throw CancellationError();
    std::vector<WhisperStreamWord> words;
    for (const auto& word : heard) {
        std::string text = whisperTrimmed(word.text);
        if (text.empty()) continue;
        words.push_back({std::move(text), window.streamStart + word.start, window.streamStart + word.end,
                         word.probability});
    }
    return WhisperAgreement::withoutLoop(std::move(words));
}

void WhisperAnalyzer::finishAnalysis() {
    if (finished_) return;
    decodeWindow(true, timeline_.position());
    finished_ = true;
    results_.finish();
}

double WhisperAnalyzer::sessionTime(double streamSeconds) const {
    return timeline_.time(whisperSamplesOf(streamSeconds));
}

void WhisperAnalyzer::report(const WhisperAgreementStep& step) {
    if (!step.finals.empty()) {
        push(step.finals, true, step.committed);
        lastVolatileText_.clear();
    }
    if (!module_.options.reports(ReportingOption::volatileResults) || step.volatiles.empty()) return;
    // Volatile words a decode squeezed into no time where the final words
    // end would count as finalized with them, and stand beside the final
    // words a later decode gives them: they are reported once they settle.
    if (!(step.volatiles.back().end > step.committed)) return;
    std::string text = joined(step.volatiles, " ", &WhisperStreamWord::text);
    if (text == lastVolatileText_) return;
    push(step.volatiles, false, step.committed);
    lastVolatileText_ = std::move(text);
}

void WhisperAnalyzer::push(const std::vector<WhisperStreamWord>& words, bool isFinal, double committed) {
    const bool timed = module_.options.attaches(AttributeOption::audioTimeRange);
    const bool confident = module_.options.attaches(AttributeOption::transcriptionConfidence);
    SpeechResult result;
    for (const auto& word : words) {
        if (!result.text.runs.empty()) result.text.runs.push_back({" ", std::nullopt, std::nullopt});
        RecognizedRun run{word.text, std::nullopt, std::nullopt};
        if (timed) run.timeRange = TimeRange{sessionTime(word.start), sessionTime(word.end)};
        if (confident) run.confidence = word.probability;
        result.text.runs.push_back(std::move(run));
    }
    TimeRange range{sessionTime(words.front().start), sessionTime(words.back().end)};
    // Reach back over the volatile results this one replaces (a volatile
    // result over all of them).
    if (outstanding_) range.start = std::min(range.start, outstanding_->start);
    if (outstanding_ && !isFinal) range.end = std::max(range.end, outstanding_->end);
    result.range = range;
    result.resultsFinalizationTime = sessionTime(committed);
    result.isFinal = isFinal;
    if (isFinal) {
        // Volatile results that began before this one ended are gone now.
        if (outstanding_ && outstanding_->end <= range.end) outstanding_.reset();
        else if (outstanding_) outstanding_->start = range.end;
    } else {
        outstanding_ = range;
    }
    results_.push(std::move(result));
}

}  // namespace auren
