// The acoustic echo judgement of microphone words: the words that repeat the
// call at the echo's delay, then the mask's verdicts on the others.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "AurenCore/Session/TrackName.hpp"
#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::EchoFilter {

namespace {

// What judges one word: left out, a repeat of the call, or the mask's verdict
// (none when the mask has none).
enum class Judged { leftOut, repeat, echo, local, unknown };

// One word of the call: its times and its key.
struct CallWord {
    double start = 0;
    double end = 0;
    std::string key;
};

// The call's timed words, by start.
std::vector<CallWord> callWords(const Transcript& transcript) {
    std::vector<CallWord> words;
    for (const std::size_t index : SpeakerAlignment::trackSegmentIndices(transcript.segments, TrackName::system, false)) {
        for (const EffectiveWord& word : WordTiming::effectiveWords(transcript.segments[index])) {
            if (!std::isfinite(word.start) || !std::isfinite(word.end)) continue;
            words.push_back(CallWord{word.start, std::max(word.start, word.end), normalized(word.text)});
        }
    }
    std::sort(words.begin(), words.end(), [](const CallWord& a, const CallWord& b) { return a.start < b.start; });
    return words;
}

// Whether the far side was speaking, by its own words heard `delay` later,
// while the microphone heard `word`, and said nothing the word repeats.
bool saidOverTheCall(const EffectiveWord& word, const std::vector<CallWord>& call, double delay) {
    const std::string key = normalized(word.text);
    bool spoken = false;
    // The call's words starting later can neither overlap the word nor be
    // repeated by it, nor those starting a reach earlier: no word lasts that long.
    const double latest =
        std::max(word.end + echoLeadToleranceSeconds, word.start + echoDelayToleranceSeconds) - delay;
    auto said = std::lower_bound(call.begin(), call.end(), word.start - delay - echoDelayReachSeconds,
                                 [](const CallWord& w, double t) { return w.start < t; });
    for (; said != call.end() && said->start <= latest; ++said) {
        if (said->start + delay - echoLeadToleranceSeconds <= word.end &&
            word.start <= said->end + delay + echoLeadToleranceSeconds)
            spoken = true;
        if (!key.empty() && said->key == key && std::abs(said->start + delay - word.start) <= echoDelayToleranceSeconds)
            return false;
    }
    return spoken;
}

// The verdicts of one segment's words: a repeat is echo; a word the mask
// hears as echo is the user's when its neighbours in the segment are (one
// at an edge), the far side spoke over it and it repeats none of that.
std::vector<bool> echoVerdicts(const std::vector<Judged>& judged, const std::vector<EffectiveWord>& words,
                               const std::vector<CallWord>& call, const AcousticEchoMask& mask) {
    const auto isLocal = [&](std::size_t i) { return judged[i] == Judged::local; };
    std::vector<bool> echo(judged.size(), false);
    for (std::size_t i = 0; i < judged.size(); ++i) {
        if (judged[i] == Judged::repeat) echo[i] = true;
        if (judged[i] != Judged::echo) continue;
        echo[i] = true;
        const bool first = i == 0;
        const bool last = i + 1 == judged.size();
        if ((first && last) || !(first || isLocal(i - 1)) || !(last || isLocal(i + 1))) continue;
        const auto delay = mask.delaySeconds(words[i].start);
        if (delay && saidOverTheCall(words[i], call, *delay)) echo[i] = false;
    }
    return echo;
}

}  // namespace

std::vector<WordSpan> acousticEchoSpans(const Transcript& transcript, const AcousticEchoMask& mask,
                                        const std::unordered_set<WordRef>& excluding) {
    const auto repeats = words(delayedEchoSpans(transcript.segments, mask, excluding));
    const std::vector<CallWord> call = mask.delay() ? callWords(transcript) : std::vector<CallWord>{};
    std::vector<WordSpan> spans;
    for (const std::size_t index : SpeakerAlignment::trackSegmentIndices(transcript.segments, TrackName::microphone, false)) {
        const TranscriptSegment& segment = transcript.segments[index];
        const auto effective = WordTiming::effectiveWords(segment);
        std::vector<Judged> judged(effective.size(), Judged::unknown);
        for (std::size_t i = 0; i < effective.size(); ++i) {
            const WordRef ref{segment.id, static_cast<std::int64_t>(i)};
            if (excluding.contains(ref) || effective[i].estimated) {
                judged[i] = Judged::leftOut;
            } else if (repeats.contains(ref)) {
                judged[i] = Judged::repeat;
            } else if (const auto echo = mask.isEcho(effective[i].start, effective[i].end)) {
                judged[i] = *echo ? Judged::echo : Judged::local;
            }
        }
        const std::vector<bool> echo = echoVerdicts(judged, effective, call, mask);
        for (std::size_t i = 0; i < effective.size(); ++i) {
            if (!echo[i]) continue;
            const auto word = static_cast<std::int64_t>(i);
            if (!spans.empty() && spans.back().segmentID == segment.id && spans.back().end == word) {
                ++spans.back().end;
            } else {
                spans.push_back(WordSpan{segment.id, word, word + 1});
            }
        }
    }
    return spans;
}

}  // namespace auren::EchoFilter
