/*
 * Runs audio through the decoder block by block and queues what it recognises as volatile and
 * final results. Audio comes either from a live thread that pulls its input or from files analysed
 * on the caller's thread; both end up in feed, then decodeBlock, which closes an utterance at a
 * pause or at the length limit. Contextual words must be set before the first audio, and
 * finalizing comes last, to flush the remainder and close the queue. Decoder state is shared under
 * decoderMutex_, while cancellation goes through an atomic flag that the loops poll.
 */
#include "AurenSpeech/Pocketsphinx/PocketsphinxAnalyzer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenAudio/Files/AudioFileDecoder.hpp"
#include "AurenAudio/Values/PCM16.hpp"
#include "AurenSpeech/Engine/AnalyzerInputConverter.hpp"

namespace auren {

namespace {

// Frames are taken as counted from the start of the stream, not of the utterance, because the
// result is looked up in timeline_. Widening before the multiplication keeps long streams from
// overflowing int.
std::int64_t sampleOfFrame(int frame) {
    return static_cast<std::int64_t>(frame) * PocketsphinxDecoder::samplesPerFrame;
}

}  // namespace

PocketsphinxAnalyzer::PocketsphinxAnalyzer(Module module, std::unique_ptr<PocketsphinxDecoder> decoder,
                                           PocketsphinxTuning tuning)
    : module_(std::move(module)),
      tuning_(tuning),
      decoder_(std::move(decoder)),
      timeline_(PocketsphinxDecoder::sampleRate) {}

// Cancelling first lets the live loop end, so the join can return; destroying a joinable
// std::thread would terminate the process. An input source that ignores its stop token holds up
// the destructor here.
PocketsphinxAnalyzer::~PocketsphinxAnalyzer() {
    cancelAndFinishNow();
    MutexLock lock(threadMutex_);
    if (thread_.joinable()) thread_.join();
}

void PocketsphinxAnalyzer::setContext(const std::vector<std::string>& contextualStrings) {
    MutexLock lock(decoderMutex_);
    const auto planned = ContextualWords::plan(
        // Called by plan, with the lock held.
        contextualStrings, [&](const std::string& word) AUREN_NO_THREAD_SAFETY_ANALYSIS {
            return decoder_->pronunciation(word);
        });
    // addWords returns just the words the decoder took, so a refused one gets no entry in the text
    // map.
    for (auto& word : decoder_->addWords(planned)) {
        contextualTexts_[word.word] = word.text;
        contextual_.push_back(std::move(word));
    }
}

std::vector<ContextualWord> PocketsphinxAnalyzer::contextualWords() const {
    MutexLock lock(decoderMutex_);
    return contextual_;
}

void PocketsphinxAnalyzer::start(AnalyzerInputSource input) {
    MutexLock lock(threadMutex_);
    if (thread_.joinable()) throw AurenError::invalidInput("The speech analysis has already started.");
    if (cancelled_) throw CancellationError();
    thread_ = std::thread([this, input = std::move(input), token = threadStop_.get_token()] { runLive(input, token); });
}

void PocketsphinxAnalyzer::runLive(const AnalyzerInputSource& input, std::stop_token token) {
    try {
        while (!cancelled_) {
            std::optional<AnalyzerInput> next = input(token);
            if (!next) break;
            if (next->sampleRate != PocketsphinxDecoder::sampleRate)
                throw AurenError::invalidInput("Unsupported PCM frame format.");
            MutexLock lock(decoderMutex_);
            // Waiting for input can take long and happens without the lock, so cancellation is
            // checked again before decoding.
            if (cancelled_) break;
            feed(next->samples, next->startTime);
        }
        MutexLock lock(decoderMutex_);
        if (!cancelled_) finishAnalysis();
    } catch (...) {
        // An exception leaving a thread function would terminate the process. It is kept for the
        // finalizing caller, who reads it after the join, and also fails the queue for whoever is
        // waiting on results.
        liveError_ = std::current_exception();
        results_.fail(liveError_);
    }
}

void PocketsphinxAnalyzer::analyzeSequence(AudioFileDecoder& file, std::stop_token token) {
    // The file's audio goes through the same conversion as live input:
    // channels averaged, resampled to the decoder's rate.
    struct Cancelled {};
    // The two ways to stop end differently: a stop request on the token reaches the caller as
    // CancellationError, while cancelAndFinishNow unwinds the conversion through the local type
    // and returns normally. Neither path, nor the end of the file, closes the utterance;
    // finalizing does that.
    try {
        AnalyzerInputConverter::convertFile(file, PocketsphinxDecoder::sampleRate,
                                            [&](const std::vector<AnalyzerInput>& inputs) {
                                                if (token.stop_requested()) throw CancellationError();
                                                if (cancelled_) throw Cancelled{};
                                                MutexLock lock(decoderMutex_);
                                                for (const auto& input : inputs) feed(input.samples, input.startTime);
                                            });
    } catch (const Cancelled&) {
        // The analysis was cancelled: what was decoded so far stands.
        return;
    }
}

void PocketsphinxAnalyzer::finalizeAndFinishThroughEndOfInput() {
    {
        MutexLock lock(threadMutex_);
        // A live run finishes its own analysis at the end of its input, so this waits for it. The
        // join happens under threadMutex_, which runLive itself does not take.
        if (thread_.joinable()) {
            thread_.join();
            if (liveError_) std::rethrow_exception(liveError_);
            return;
        }
    }
    MutexLock lock(decoderMutex_);
    if (cancelled_) return;
    try {
        finishAnalysis();
    } catch (...) {
        results_.fail(std::current_exception());
        throw;
    }
}

// Takes neither mutex, so it can interrupt a finalize that is holding threadMutex_ while it joins.
void PocketsphinxAnalyzer::cancelAndFinishNow() noexcept {
    cancelled_ = true;
    threadStop_.request_stop();
    results_.cancel();
}

std::optional<SpeechResult> PocketsphinxAnalyzer::nextResult(std::stop_token token) { return results_.next(token); }

void PocketsphinxAnalyzer::feed(std::span<const float> samples, double startTime) {
    if (finished_ || samples.empty()) return;
    // Must precede decoding, which asks the timeline for the times of words in these samples.
    timeline_.append(startTime, static_cast<std::int64_t>(samples.size()));
    const std::size_t held = pending_.size();
    pending_.resize(held + samples.size());
    PCM16::fromFloats(samples.data(), pending_.data() + held, samples.size());
    std::size_t offset = 0;
    // Decodes whole blocks and carries the rest over: 1000 samples held plus 2500 new ones make
    // two blocks of 1600 and leave 300. blockSamples must be above zero for the loop to advance.
    while (pending_.size() - offset >= tuning_.blockSamples && !cancelled_) {
        decodeBlock(std::span<const std::int16_t>(pending_).subspan(offset, tuning_.blockSamples));
        offset += tuning_.blockSamples;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PocketsphinxAnalyzer::decodeBlock(std::span<const std::int16_t> block) {
    decoder_->process(block);
    const std::int64_t blockStart = decoded_;
    decoded_ += static_cast<std::int64_t>(block.size());
    const bool speech = decoder_->inSpeech();
    if (speech && !speechHeard_) {
        speechHeard_ = true;
        // Speech is dated from the start of the block in which it was first noticed, so the length
        // limit is measured in whole blocks.
        speechStart_ = blockStart;
    }
    if (!speechHeard_) return;

    if (module_.options.reports(ReportingOption::volatileResults)) {
        const std::vector<DecodedWord> words = newWords(decoder_->hypothesis());
        std::string text = joined(words, " ", &DecodedWord::text);
        // Unchanged text is not reported again, even if the word times have shifted.
        if (!words.empty() && text != lastVolatileText_) {
            results_.push(resultOf(words, false));
            lastVolatileText_ = std::move(text);
        }
    }
    const double heard = static_cast<double>(decoded_ - speechStart_) / PocketsphinxDecoder::sampleRate;
    // Speech was heard earlier, so its absence now means the pause has come. With the default
    // limit, unbroken speech is cut after 300 blocks of 100 ms.
    if (!speech || heard >= tuning_.maxUtteranceSeconds) endUtterance(true);
}

void PocketsphinxAnalyzer::endUtterance(bool startNext) {
    const bool withConfidence = module_.options.attaches(AttributeOption::transcriptionConfidence);
    const std::vector<DecodedWord> words = newWords(decoder_->endUtterance(withConfidence, startNext));
    if (!words.empty()) {
        SpeechResult result = resultOf(words, true);
        // Moved only after newWords and resultOf have run, since both measure against the end of
        // the previous final result. The finalization time resultOf filled in is therefore the old
        // one and is replaced below.
        lastFinalEnd_ = result.range.end;
        finalizedThrough_ = std::max(finalizedThrough_, lastFinalEnd_);
        result.resultsFinalizationTime = finalizedThrough_;
        results_.push(std::move(result));
        utteranceStart_.reset();
    }
    // Without final words, guesses reported for the utterance stay
    // unfinalized, and the next utterance's results start where they did and
    // replace them.
    speechHeard_ = false;
    lastVolatileText_.clear();
    // The anchor covering decoded_ is kept, so samples still pending keep their times.
    timeline_.forgetBefore(decoded_);
}

void PocketsphinxAnalyzer::finishAnalysis() {
    if (finished_) return;
    if (!pending_.empty()) {
        // The last block may be shorter than the others and may itself end the utterance. The call
        // below then gets no words from the decoder and just marks its stream as ended.
        decodeBlock(pending_);
        pending_.clear();
    }
    endUtterance(false);
    finished_ = true;
    results_.finish();
}

double PocketsphinxAnalyzer::startOf(const DecodedWord& word) const {
    return std::max(lastFinalEnd_, timeline_.time(sampleOfFrame(word.startFrame)));
}

double PocketsphinxAnalyzer::endOf(const DecodedWord& word) const {
    // endFrame is inclusive, hence the added one: with 10 ms frames from time zero, a word on
    // frames 10 to 19 ends at 0.20 s.
    return timeline_.time(sampleOfFrame(word.endFrame + 1));
}

std::vector<DecodedWord> PocketsphinxAnalyzer::newWords(std::vector<DecodedWord> words) const {
    // Called by erase_if, with the lock held.
    std::erase_if(words, [&](const DecodedWord& word) AUREN_NO_THREAD_SAFETY_ANALYSIS {
        // A word ending exactly at the last final end is dropped. One that straddles it stays, and
        // startOf moves its start up to that point.
        return !(endOf(word) > lastFinalEnd_);
    });
    return words;
}

// `words` must not be empty, as its first and last elements are read; both callers check. Even a
// volatile result updates utteranceStart_, which later ranges build on.
SpeechResult PocketsphinxAnalyzer::resultOf(const std::vector<DecodedWord>& words, bool isFinal) {
    const bool timed = module_.options.attaches(AttributeOption::audioTimeRange);
    const bool confident = isFinal && module_.options.attaches(AttributeOption::transcriptionConfidence);
    SpeechResult result;
    for (const auto& word : words) {
        // The space between words is a run of its own, without time or confidence.
        if (!result.text.runs.empty()) result.text.runs.push_back({" ", std::nullopt, std::nullopt});
        const auto text = contextualTexts_.find(word.text);
        RecognizedRun run{text == contextualTexts_.end() ? word.text : text->second, std::nullopt, std::nullopt};
        if (timed) run.timeRange = TimeRange{startOf(word), endOf(word)};
        if (confident) run.confidence = word.posterior;
        result.text.runs.push_back(std::move(run));
    }
    const double first = startOf(words.front());
    // The start only moves earlier: after a guess starting at 2.0 s, a revision starting at 2.1 s
    // still gets a range from 2.0 s.
    utteranceStart_ = std::min(utteranceStart_.value_or(first), first);
    result.range = TimeRange{*utteranceStart_, std::max(endOf(words.back()), *utteranceStart_)};
    result.resultsFinalizationTime = finalizedThrough_;
    result.isFinal = isFinal;
    return result;
}

}  // namespace auren
