#pragma once

#include <set>

namespace auren {

// What a transcriber reports besides final text.
enum class ReportingOption {
    volatileResults,  // guesses while the words are still being heard
};

// What a transcriber attaches to the runs of its text.
enum class AttributeOption {
    audioTimeRange,           // the audio each word was heard in
    transcriptionConfidence,  // how sure the recognizer is of each word
};

// The options a transcriber is made with. Our recognizers have no
// transcription options or content hints to choose, so a preset is its
// reporting and attribute options.
struct TranscriberOptions {
    std::set<ReportingOption> reporting;
    std::set<AttributeOption> attributes;

    bool reports(ReportingOption option) const { return reporting.contains(option); }
    bool attaches(AttributeOption option) const { return attributes.contains(option); }

    bool operator==(const TranscriberOptions&) const = default;
};

namespace TranscriberPreset {

// Meetings and files: volatile results and word times.
TranscriberOptions timeIndexedProgressiveTranscription();
// Dictation: word times, final results only.
TranscriberOptions timeIndexedLongDictation();

}  // namespace TranscriberPreset

}  // namespace auren
