#pragma once

#include <functional>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Transcript/TimedWord.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenCore/Transcript/TranscriptUpdate.hpp"
#include "AurenSpeech/Engine/RecognizedText.hpp"
#include "AurenSpeech/Engine/SpeechResult.hpp"
#include "AurenSpeech/Engine/TimeRange.hpp"
#include "AurenSpeech/Results/SpeechProbeCounters.hpp"

namespace auren {

// Receives every update a speech session or file transcription reports. May
// be called from any thread (the collector's), one update at a time; it must
// not call back into the collector.
using TranscriptUpdateHandler = std::function<void(const TranscriptUpdate&)>;

// Turns a transcriber's stream of results into transcript segments. A
// volatile result is kept until a later result covers it; a final result
// replaces the volatile ones it overlaps and is refused when it overlaps a
// kept final segment; volatile entries become final once the recognizer has
// finalized their time. Every kept or promoted segment is reported; a
// replaced volatile segment is dropped silently. Ranges that only touch do
// not overlap. One operation runs at a time, updates included.
class ResultCollector {
public:
    explicit ResultCollector(TranscriptUpdateHandler onUpdate);

    // Applies one result: its text, its time range, the time through which
    // results are finalized, and whether it is final.
    void accept(const RecognizedText& text, TimeRange range, double finalizedThrough, bool isFinal);
    void accept(const SpeechResult& result) {
        accept(result.text, result.range, result.resultsFinalizationTime, result.isFinal);
    }

    // Makes every volatile entry final (reporting each) and returns all
    // segments by start time; equal starts keep their order of arrival.
    std::vector<TranscriptSegment> finalSegments();

    SpeechProbeCounters counters() const;

    // The timed words of a result's text: one per run with a usable time
    // range and some text, offsets counted over the whole text; confidences
    // held to [0, 1], one that is not a number dropped.
    static std::vector<TimedWord> timedWords(const RecognizedText& text);

private:
    struct Entry {
        TranscriptSegment segment;
        bool isFinal = false;
    };

    void promote(Entry& entry) AUREN_REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::vector<Entry> entries_ AUREN_GUARDED_BY(mutex_);
    SpeechProbeCounters counters_ AUREN_GUARDED_BY(mutex_);
    const TranscriptUpdateHandler onUpdate_;
};

}  // namespace auren
