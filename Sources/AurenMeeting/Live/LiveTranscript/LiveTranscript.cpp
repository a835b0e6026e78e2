#include "AurenMeeting/Live/LiveTranscript/LiveTranscript.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Session/TrackName.hpp"
#include "AurenCore/Text/Characters.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren::LiveTranscript {

namespace {

// A volatile word starting this much before a final span of its track, or
// later inside it, is already shown by the final words.
constexpr double volatileLeadSeconds = 0.05;

struct Span {
    double start = 0;
    double end = 0;
};

// One segment on its way to the screen; `keep` says which words are shown.
struct Item {
    TranscriptSegment segment;
    std::string track;
    bool isFinal = false;
    std::vector<EffectiveWord> words;
    std::vector<bool> keep;
};

// One piece of text before it becomes a run: words [firstWord, endWord) of
// its segment's effective words.
struct Shown {
    std::string track;
    double start = 0;
    double end = 0;
    std::string text;
    bool isFinal = false;
    std::string segmentID;
    std::int64_t firstWord = 0;
    std::int64_t endWord = 0;
    std::optional<std::string> speakerName;
};

// Words [first, end) of the item as a piece with `text`; nothing when there
// are no words, no text, or no word holds a letter or a number.
std::optional<Shown> piece(const Item& item, std::size_t first, std::size_t end, std::string text) {
    if (first >= end || text.empty()) return std::nullopt;
    const bool anyWord = std::any_of(item.words.begin() + static_cast<std::ptrdiff_t>(first),
                                     item.words.begin() + static_cast<std::ptrdiff_t>(end),
                                     [](const EffectiveWord& word) { return Graphemes::any(word.text, &Characters::isLetterOrNumber); });
    if (!anyWord) return std::nullopt;
    return Shown{item.track,
                 item.words[first].start,
                 item.words[end - 1].end,
                 std::move(text),
                 item.isFinal,
                 item.segment.id,
                 static_cast<std::int64_t>(first),
                 static_cast<std::int64_t>(end),
                 std::nullopt};
}

// The text of one word: its place in the segment's text when that place is
// sound, else its own text.
std::string wordText(const EffectiveWord& word, const std::string& text, const TextOffsets& offsets) {
    if (word.utf16Offset >= 0 && word.utf16Length >= 1 &&
        word.utf16Offset + word.utf16Length <= static_cast<std::int64_t>(offsets.utf16Length().value)) {
        const auto bytes = offsets.utf8(UTF16Range{UTF16Offset{static_cast<std::size_t>(word.utf16Offset)},
                                                   static_cast<std::size_t>(word.utf16Length)});
        if (bytes) return std::string(text.substr(bytes->location.value, bytes->length));
    }
    return word.text;
}

// The pieces of one item: one for the whole segment when every word is
// kept, else one for each stretch of kept words.
void collectShown(const Item& item, std::vector<Shown>& pieces) {
    const std::size_t count = item.words.size();
    if (std::all_of(item.keep.begin(), item.keep.end(), [](bool keep) { return keep; })) {
        if (auto shown = piece(item, 0, count, Unicode::trimmedWhitespace(item.segment.text))) {
            pieces.push_back(std::move(*shown));
        }
        return;
    }
    const TextOffsets offsets(item.segment.text);
    for (std::size_t first = 0; first < count;) {
        if (!item.keep[first]) {
            ++first;
            continue;
        }
        std::size_t end = first;
        std::string text;
        for (; end < count && item.keep[end]; ++end) {
            const std::string word = Unicode::trimmedWhitespace(wordText(item.words[end], item.segment.text, offsets));
            if (word.empty()) continue;
            if (!text.empty()) text += ' ';
            text += word;
        }
        if (auto shown = piece(item, first, end, std::move(text))) pieces.push_back(std::move(*shown));
        first = end;
    }
}

// Hides the microphone words that repeat the call's audio.
void hideEcho(std::vector<Item>& items, const AlignmentParameters& parameters) {
    struct Kept {
        std::size_t item = 0;
        std::vector<std::size_t> positions;  // of the kept words, in the item
    };
    std::unordered_map<std::string, Kept> bySegment;
    // Only the echo filter reads it: it is never stored, so it carries no date.
    Transcript transcript;
    transcript.id = newUUIDString();
    transcript.backend = SpeechBackend::speech;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const Item& item = items[index];
        Kept kept{index, {}};
        // The segment with only its kept words (copied without its own words).
        const TranscriptSegment& segment = item.segment;
        TranscriptSegment copy{.id = segment.id,
                               .start = segment.start,
                               .end = segment.end,
                               .text = segment.text,
                               .words = {},
                               .track = segment.track,
                               .speakerID = segment.speakerID,
                               .language = segment.language,
                               .fixes = segment.fixes,
                               .removed = segment.removed};
        for (std::size_t position = 0; position < item.words.size(); ++position) {
            if (!item.keep[position]) continue;
            const EffectiveWord& word = item.words[position];
            kept.positions.push_back(position);
            copy.words.push_back(TimedWord{word.text, word.start, word.end, 0, 0, std::nullopt});
        }
        if (kept.positions.empty()) continue;
        bySegment[item.segment.id] = std::move(kept);
        transcript.segments.push_back(std::move(copy));
    }
    for (const auto& ref : EchoFilter::words(EchoFilter::echoSpans(transcript, parameters))) {
        const auto found = bySegment.find(ref.segmentID);
        if (found == bySegment.end()) continue;
        Item& item = items[found->second.item];
        const auto& positions = found->second.positions;
        if (item.track == TrackName::microphone && ref.word >= 0 &&
            static_cast<std::size_t>(ref.word) < positions.size()) {
            item.keep[positions[static_cast<std::size_t>(ref.word)]] = false;
        }
    }
}

// Hides the microphone words that the echo mask judges the call's sound,
// against the call's words shown. Words edited in review, words whose times
// were estimated and words already hidden are left to the text alone, as the
// speaker labels leave them.
void hideAcousticEcho(std::vector<Item>& items, const AcousticEchoMask& mask) {
    // Only the echo judgement reads it: it is never stored, so it carries no date.
    Transcript transcript;
    transcript.id = newUUIDString();
    transcript.backend = SpeechBackend::speech;
    std::unordered_map<std::string, std::size_t> bySegment;
    std::unordered_set<WordRef> excluded;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const Item& item = items[index];
        const bool microphone = item.track == TrackName::microphone;
        if (!microphone && item.track != TrackName::system) continue;
        const TranscriptSegment& segment = item.segment;
        std::unordered_set<WordRef> edited;
        if (microphone && segment.fixes && !segment.fixes->empty()) {
            Transcript alone;
            alone.segments.push_back(segment);
            edited = EchoFilter::reviewEditedWords(alone);
        }
        // The segment with its words as they are shown (the call's words only
        // where they are shown).
        TranscriptSegment copy{.id = segment.id, .start = segment.start, .end = segment.end, .text = segment.text,
                               .track = item.track};
        // A microphone segment keeps every word, so its fixes still name them.
        if (microphone) copy.fixes = segment.fixes;
        for (std::size_t position = 0; position < item.words.size(); ++position) {
            const EffectiveWord& word = item.words[position];
            if (!microphone && !item.keep[position]) continue;
            const WordRef ref{segment.id, static_cast<std::int64_t>(copy.words.size())};
            if (!item.keep[position] || word.estimated ||
                edited.contains(WordRef{segment.id, static_cast<std::int64_t>(position)}))
                excluded.insert(ref);
            copy.words.push_back(TimedWord{word.text, word.start, word.end, 0, 0, std::nullopt});
        }
        if (copy.words.empty()) continue;
        if (microphone) bySegment[segment.id] = index;
        transcript.segments.push_back(std::move(copy));
    }
    for (const auto& ref : EchoFilter::words(EchoFilter::acousticEchoSpans(transcript, mask, excluded))) {
        const auto found = bySegment.find(ref.segmentID);
        if (found == bySegment.end() || ref.word < 0) continue;
        Item& item = items[found->second];
        if (static_cast<std::size_t>(ref.word) < item.keep.size()) item.keep[static_cast<std::size_t>(ref.word)] = false;
    }
}

// Shows the hints on the final pieces with exactly their words.
void apply(const std::vector<LiveHint>& hints, std::vector<Shown>& pieces) {
    for (const auto& hint : hints) {
        const auto target = std::find_if(pieces.begin(), pieces.end(), [&](const Shown& shown) {
            return shown.isFinal && shown.segmentID == hint.segmentID && shown.firstWord == hint.firstWord &&
                   shown.endWord == hint.endWord;
        });
        if (target == pieces.end()) continue;
        std::visit(Overloaded{[&](const LiveHint::Action::NameSpeaker& a) {
                                  target->speakerName = cleanName(a.name);
                              },
                              [&](const LiveHint::Action::ReplaceText& a) {
                                  target->text = Unicode::trimmedWhitespace(a.text);
                              }},
                   hint.action.value);
    }
}

// Earlier start first (a start that is not a number last); at equal starts
// final pieces first.
bool displaysBefore(const Shown& a, const Shown& b) {
    if (std::isnan(a.start) != std::isnan(b.start)) return std::isnan(b.start);
    if (!std::isnan(a.start) && a.start != b.start) return a.start < b.start;
    return a.isFinal && !b.isFinal;
}

}  // namespace

std::vector<LiveParagraph> paragraphs(const std::vector<TranscriptSegment>& finals,
                                      const std::map<std::string, std::vector<TranscriptSegment>>& volatileSegments,
                                      const std::optional<AlignmentParameters>& echo,
                                      const std::vector<LiveHint>& hints,
                                      const std::optional<AcousticEchoMask>& echoMask) {
    std::vector<Item> items;
    std::map<std::string, std::vector<Span>> finalSpans;
    for (const auto& segment : finals) {
        Item item{segment, segment.track.value_or(TrackName::microphone), true,
                  WordTiming::effectiveWords(segment), {}};
        item.keep.assign(item.words.size(), true);
        finalSpans[item.track].push_back(Span{segment.start, segment.end});
        items.push_back(std::move(item));
    }
    for (const auto& [track, segments] : volatileSegments) {
        const auto spans = finalSpans.find(track);
        for (std::size_t n = 0; n < segments.size(); ++n) {
            Item item{segments[n], track, false, {}, {}};
            item.segment.id = "volatile:" + track + ":" + std::to_string(n);
            item.segment.track = track;
            item.words = WordTiming::effectiveWords(item.segment);
            item.keep.assign(item.words.size(), true);
            if (spans != finalSpans.end()) {
                for (std::size_t i = 0; i < item.words.size(); ++i) {
                    const double t = item.words[i].start;
                    for (const Span& span : spans->second) {
                        if (span.start - volatileLeadSeconds <= t && t < span.end - volatileLeadSeconds) {
                            item.keep[i] = false;
                            break;
                        }
                    }
                }
            }
            items.push_back(std::move(item));
        }
    }
    if (echo) hideEcho(items, *echo);
    if (echoMask) hideAcousticEcho(items, *echoMask);

    std::vector<Shown> pieces;
    for (const auto& item : items) collectShown(item, pieces);
    std::stable_sort(pieces.begin(), pieces.end(), displaysBefore);
    apply(hints, pieces);

    std::vector<LiveParagraph> result;
    double latestEnd = 0;
    for (auto& shown : pieces) {
        LiveRun run{std::move(shown.text), shown.isFinal};
        run.speakerName = shown.speakerName;
        if (shown.isFinal) {
            run.segmentID = shown.segmentID;
            run.firstWord = shown.firstWord;
            run.endWord = shown.endWord;
            run.start = shown.start;
            run.end = shown.end;
        }
        if (!result.empty() && result.back().track == shown.track && result.back().speakerName == shown.speakerName &&
            shown.start - latestEnd <= paragraphGapSeconds) {
            result.back().runs.push_back(std::move(run));
            if (shown.end > latestEnd) latestEnd = shown.end;
        } else {
            result.push_back(LiveParagraph{shown.track, shown.start, shown.speakerName, {std::move(run)}});
            latestEnd = shown.end;
        }
    }
    return result;
}

std::optional<AlignmentParameters> echoParameters(MeetingMode mode) {
    AlignmentParameters parameters = AlignmentParameters::forMeeting(mode == MeetingMode::call);
    if (!parameters.echoWindowSeconds) return std::nullopt;
    return parameters;
}

}  // namespace auren::LiveTranscript
