#include "AurenSpeakers/Echo/EchoFilter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::EchoFilter {

namespace {

// Time comparisons allow this much in the direction each rule states.
constexpr double tolerance = 1e-9;

// One word of a track: its segment (the transcript's), its index there, its
// start, its key and whether its times were estimated.
struct Word {
    const TranscriptSegment* segment = nullptr;
    std::int64_t index = 0;
    double start = 0;
    std::string key;
    bool estimated = false;

    bool isReal() const { return !key.empty() && std::isfinite(start); }
    WordRef ref() const { return WordRef{segment->id, index}; }
};

// The normalized keys of one search's words: text that is not ASCII is
// normalized once however often it is said.
class Keys {
public:
    std::string of(const std::string& text) {
        if (UTF8::isASCII(text)) return normalized(text);
        const auto found = known_.find(text);
        if (found != known_.end()) return found->second;
        return known_.emplace(text, normalized(text)).first->second;
    }

private:
    std::unordered_map<std::string, std::string> known_;
};

std::vector<Word> wordsOf(const std::vector<TranscriptSegment>& segments, const std::string& track, Keys& keys) {
    std::vector<Word> list;
    for (const std::size_t index : SpeakerAlignment::trackSegmentIndices(segments, track, false)) {
        const TranscriptSegment& segment = segments[index];
        // Timed words are the effective words as they are.
        if (!segment.words.empty()) {
            for (std::size_t i = 0; i < segment.words.size(); ++i) {
                list.push_back(Word{&segment, static_cast<std::int64_t>(i), segment.words[i].start,
                                    keys.of(segment.words[i].text), false});
            }
            continue;
        }
        const auto effective = WordTiming::effectiveWords(segment);
        for (std::size_t i = 0; i < effective.size(); ++i) {
            list.push_back(Word{&segment, static_cast<std::int64_t>(i), effective[i].start, keys.of(effective[i].text),
                                effective[i].estimated});
        }
    }
    return list;
}

// Chain lengths of one candidate's matches: (system candidate position,
// length), by position.
using Chains = std::vector<std::pair<std::size_t, std::size_t>>;

std::optional<std::size_t> chainOf(const Chains& chains, std::size_t position) {
    const auto found = std::lower_bound(chains.begin(), chains.end(), std::pair<std::size_t, std::size_t>{position, 0});
    if (found == chains.end() || found->first != position) return std::nullopt;
    return found->second;
}

}  // namespace

std::string normalized(std::string_view text) {
    if (UTF8::isASCII(text)) {
        // ASCII letters and digits are its only alphabetic and numeric characters.
        std::string key;
        for (const char c : text) {
            if (c >= 'A' && c <= 'Z') {
                key.push_back(static_cast<char>(c - 'A' + 'a'));
            } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                key.push_back(c);
            }
        }
        return key;
    }
    return Unicode::nfc(Graphemes::filtered(Unicode::lowercased(text), &Characters::isLetterOrNumber));
}

std::unordered_set<WordRef> words(const std::vector<WordSpan>& spans) {
    std::unordered_set<WordRef> result;
    for (const auto& span : spans) {
        for (std::int64_t word = span.first; word < span.end; ++word) result.insert(WordRef{span.segmentID, word});
    }
    return result;
}

namespace {

std::unordered_set<WordRef> reviewEditedWordsOf(const std::vector<TranscriptSegment>& segments) {
    std::unordered_set<WordRef> result;
    for (const auto& segment : segments) {
        if (!segment.fixes) continue;
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
        for (const auto& fix : *segment.fixes) {
            if (fix.kind == TranscriptWordFixKind::reviewEdit) ranges.emplace_back(fix.first, fix.end);
        }
        if (ranges.empty()) continue;
        const auto count = static_cast<std::int64_t>(WordTiming::effectiveWordCount(segment));
        std::erase_if(ranges, [&](const auto& r) { return !(0 <= r.first && r.first < r.second && r.second <= count); });
        std::sort(ranges.begin(), ranges.end());
        std::vector<std::pair<std::int64_t, std::int64_t>> merged;
        for (const auto& range : ranges) {
            if (!merged.empty() && range.first <= merged.back().second) {
                merged.back().second = std::max(merged.back().second, range.second);
            } else {
                merged.push_back(range);
            }
        }
        for (const auto& [first, end] : merged) {
            for (std::int64_t word = first; word < end; ++word) result.insert(WordRef{segment.id, word});
        }
    }
    return result;
}

}  // namespace

std::unordered_set<WordRef> reviewEditedWords(const Transcript& transcript) {
    return reviewEditedWordsOf(transcript.segments);
}

std::vector<WordSpan> echoSpans(const Transcript& transcript, const AlignmentParameters& parameters) {
    return echoSpans(transcript.segments, parameters);
}

namespace {

// The system words microphone candidate k may repeat: positions in the
// system candidates, appended to `into`.
using Reach = std::function<void(std::size_t k, std::vector<std::size_t>& into)>;

// Which microphone words repeat a run of at least `minRun` system words in
// the same order: neighbours in the run are neighbouring candidates of both
// tracks whose starts lie at most the run gap apart, each microphone word
// repeating a system word `reach` gives it. `M` and `S` are the candidates,
// positions in `mic` and `system`. Words that are not real then take the
// verdict of the real words around them. One verdict per microphone word.
std::vector<bool> repeatedRuns(const std::vector<Word>& mic, const std::vector<Word>& system,
                               const std::vector<std::size_t>& M, const std::vector<std::size_t>& S, const Reach& reach,
                               std::size_t minRun) {
    const double runGap = echoRunGapSeconds + tolerance;
    const auto micStart = [&](std::size_t k) { return mic[M[k]].start; };
    const auto systemStart = [&](std::size_t p) { return system[S[p]].start; };

    // The matches of every candidate laid end to end: candidate k's are
    // matched[from[k] ... from[k + 1] - 1].
    std::vector<std::size_t> from(M.size() + 1, 0);
    std::vector<std::size_t> matched;
    for (std::size_t k = 0; k < M.size(); ++k) {
        from[k] = matched.size();
        reach(k, matched);
    }
    from[M.size()] = matched.size();

    // Forward and backward chain lengths of each (candidate, match) pair,
    // beside `matched`.
    std::vector<std::size_t> forward(matched.size()), backward(matched.size());
    Chains previous;
    Chains current;
    for (std::size_t k = 0; k < M.size(); ++k) {
        const bool close = k > 0 && micStart(k) - micStart(k - 1) <= runGap;
        current.clear();
        for (std::size_t m = from[k]; m < from[k + 1]; ++m) {
            const std::size_t p = matched[m];
            std::size_t length = 1;
            if (close && p > 0 && systemStart(p) - systemStart(p - 1) <= runGap) {
                if (const auto before = chainOf(previous, p - 1)) length = *before + 1;
            }
            forward[m] = length;
            current.emplace_back(p, length);
        }
        std::sort(current.begin(), current.end());
        std::swap(previous, current);
    }
    previous.clear();
    for (std::size_t k = M.size(); k-- > 0;) {
        const bool close = k + 1 < M.size() && micStart(k + 1) - micStart(k) <= runGap;
        current.clear();
        for (std::size_t m = from[k]; m < from[k + 1]; ++m) {
            const std::size_t p = matched[m];
            std::size_t length = 1;
            if (close && p + 1 < S.size() && systemStart(p + 1) - systemStart(p) <= runGap) {
                if (const auto after = chainOf(previous, p + 1)) length = *after + 1;
            }
            backward[m] = length;
            current.emplace_back(p, length);
        }
        std::sort(current.begin(), current.end());
        std::swap(previous, current);
    }

    std::vector<bool> echo(mic.size(), false);
    for (std::size_t k = 0; k < M.size(); ++k) {
        for (std::size_t m = from[k]; m < from[k + 1]; ++m) {
            if (forward[m] + backward[m] - 1 >= minRun) {
                echo[M[k]] = true;
                break;
            }
        }
    }

    // Words that are not real take the verdict of the real words around them.
    std::vector<std::optional<bool>> realBefore(mic.size()), realAfter(mic.size());
    std::optional<bool> last;
    for (std::size_t i = 0; i < mic.size(); ++i) {
        realBefore[i] = last;
        if (mic[i].isReal()) last = echo[i];
    }
    last.reset();
    for (std::size_t i = mic.size(); i-- > 0;) {
        realAfter[i] = last;
        if (mic[i].isReal()) last = echo[i];
    }
    for (std::size_t i = 0; i < mic.size(); ++i) {
        if (!mic[i].isReal() && realBefore[i].value_or(false) && realAfter[i].value_or(false)) echo[i] = true;
    }
    return echo;
}

// The spans of the microphone words judged echo, leaving out those `skip` names.
template <class Skip>
std::vector<WordSpan> spansOf(const std::vector<Word>& mic, const std::vector<bool>& echo, Skip skip) {
    std::vector<WordSpan> spans;
    for (std::size_t i = 0; i < mic.size(); ++i) {
        const Word& word = mic[i];
        if (!echo[i] || skip(word)) continue;
        if (!spans.empty() && spans.back().segmentID == word.segment->id && spans.back().end == word.index) {
            ++spans.back().end;
        } else {
            spans.push_back(WordSpan{word.segment->id, word.index, word.index + 1});
        }
    }
    return spans;
}

// The words one search compares: both tracks' words, the microphone words
// the user edited in review, the candidates of each track (positions in its
// list: the real microphone words and the edited ones with a start, so that
// those break the runs they interrupt; the real system words) and the system
// candidates of each key, by start, then position.
struct Search {
    explicit Search(const std::vector<TranscriptSegment>& segments)
        : mic(wordsOf(segments, TrackName::microphone, keys)),
          system(wordsOf(segments, TrackName::system, keys)),
          reviewEdited(reviewEditedWordsOf(segments)) {
        for (std::size_t i = 0; i < mic.size(); ++i) {
            if (mic[i].isReal() || (edited(mic[i]) && std::isfinite(mic[i].start))) M.push_back(i);
        }
        for (std::size_t i = 0; i < system.size(); ++i) {
            if (system[i].isReal()) S.push_back(i);
        }
        for (std::size_t p = 0; p < S.size(); ++p) byKey[system[S[p]].key].emplace_back(system[S[p]].start, p);
        for (auto& [key, list] : byKey) std::sort(list.begin(), list.end());
    }

    bool edited(const Word& word) const { return !reviewEdited.empty() && reviewEdited.contains(word.ref()); }
    bool isEmpty() const { return M.empty() || S.empty(); }

    // Calls `visit` with each system candidate of `key` (a position in S)
    // starting from `earliest` to `latest`, in start order.
    template <class Visit>
    void eachCandidate(const std::string& key, double earliest, double latest, Visit visit) const {
        const auto found = byKey.find(key);
        if (found == byKey.end()) return;
        const auto& list = found->second;
        auto entry = std::lower_bound(list.begin(), list.end(), earliest,
                                      [](const std::pair<double, std::size_t>& e, double t) { return e.first < t; });
        for (; entry != list.end() && entry->first <= latest; ++entry) visit(entry->second);
    }

    Keys keys;  // first: the word lists are made with it
    std::vector<Word> mic;
    std::vector<Word> system;
    std::unordered_set<WordRef> reviewEdited;
    std::vector<std::size_t> M;
    std::vector<std::size_t> S;
    std::unordered_map<std::string, std::vector<std::pair<double, std::size_t>>> byKey;
};

// Whether the segments of a microphone word and of the system word it may
// repeat overlap once the system's is moved `delay` later, give or take the
// lead tolerance.
bool heardTogether(const Word& micWord, const Word& systemWord, double delay) {
    const TranscriptSegment& mic = *micWord.segment;
    const TranscriptSegment& system = *systemWord.segment;
    if (!std::isfinite(mic.start) || !std::isfinite(mic.end) || !std::isfinite(system.start) ||
        !std::isfinite(system.end))
        return false;
    return system.start + delay - echoLeadToleranceSeconds <= mic.end &&
           mic.start <= system.end + delay + echoLeadToleranceSeconds;
}

}  // namespace

std::vector<WordSpan> echoSpans(const std::vector<TranscriptSegment>& segments, const AlignmentParameters& parameters) {
    const auto window = parameters.echoWindowSeconds;
    if (!window || !std::isfinite(*window) || *window < 0) return {};
    const std::size_t minRun = static_cast<std::size_t>(std::max<std::int64_t>(1, parameters.echoMinRunWords));
    const double lead = *window <= echoLeadToleranceSeconds ? *window : echoLeadToleranceSeconds;

    const Search search(segments);
    if (search.isEmpty()) return {};
    const Reach reach = [&](std::size_t k, std::vector<std::size_t>& into) {
        const Word& word = search.mic[search.M[k]];
        if (search.edited(word)) return;
        search.eachCandidate(word.key, (word.start - *window) - tolerance, (lead + word.start) + tolerance,
                             [&](std::size_t p) { into.push_back(p); });
    };
    return spansOf(search.mic, repeatedRuns(search.mic, search.system, search.M, search.S, reach, minRun),
                   [&](const Word& word) { return search.edited(word); });
}

std::vector<WordSpan> delayedEchoSpans(const std::vector<TranscriptSegment>& segments, const AcousticEchoMask& mask,
                                       const std::unordered_set<WordRef>& excluding) {
    if (!mask.delay()) return {};
    const Search search(segments);
    if (search.isEmpty()) return {};
    const Reach reach = [&](std::size_t k, std::vector<std::size_t>& into) {
        const Word& word = search.mic[search.M[k]];
        if (search.edited(word)) return;
        const auto delay = mask.delaySeconds(word.start);
        if (!delay) return;
        // Where the call was played when the microphone heard it at the word's start.
        const double played = word.start - *delay;
        search.eachCandidate(word.key, played - echoDelayReachSeconds - tolerance,
                             played + echoDelayReachSeconds + tolerance, [&](std::size_t p) {
                                 const Word& twin = search.system[search.S[p]];
                                 if (std::abs(twin.start - played) <= echoDelayToleranceSeconds + tolerance ||
                                     heardTogether(word, twin, *delay))
                                     into.push_back(p);
                             });
    };
    const auto left = [&](const Word& word) {
        return word.estimated || search.edited(word) || (!excluding.empty() && excluding.contains(word.ref()));
    };
    return spansOf(search.mic,
                   repeatedRuns(search.mic, search.system, search.M, search.S, reach, echoDelayMinRunWords), left);
}

}  // namespace auren::EchoFilter
