/*
 * Merges several transcripts of one recording, one per language candidate, by picking one
 * candidate for each short time window of each track. `gather` cuts segments into units and
 * buckets them by the middle of their time; `choices` scores each window, pins those that are
 * mostly echo and smooths the rest; `segmentsFrom` rebuilds segments from the units of the picked
 * candidates. The system track has to be decided first, because echo windows of the other tracks
 * follow its choice. Units refer to candidates and segments by index, so the candidate list must
 * stay unchanged through a merge.
 */
#include "AurenMeeting/PostProcessing/LanguageMerge.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren::LanguageMerge {

namespace {

// One timed word, or one whole segment that has no timed words.
struct Unit {
    std::size_t candidate = 0;
    std::size_t segment = 0;
    std::optional<std::size_t> word;  // none for a whole segment
    double middle = 0;                // what puts the unit in a window
    std::string text;
    std::optional<double> confidence;
    // One for a timed word, the number of white-space pieces for a whole segment; it weighs the
    // unit in the echo test and in the summary.
    std::int64_t wordCount = 1;
    // How many of those words fall in echo runs; as the runs are disjoint, this cannot exceed
    // `wordCount`.
    std::int64_t echoWords = 0;
};

// A segment of a candidate.
struct Key {
    std::size_t candidate = 0;
    std::size_t segment = 0;
    auto operator<=>(const Key&) const = default;
};

struct Piece {
    Key key;
    std::size_t first = 0;
    TranscriptSegment segment;
};

using Track = std::optional<std::string>;
// The units of one window, one list per candidate.
using Window = std::vector<std::vector<Unit>>;
using TrackWindows = std::map<std::int64_t, Window>;
// The chosen candidate of each window.
using Choices = std::map<std::int64_t, std::size_t>;

// Half-open runs of word indices judged echo, disjoint and in order.
using EchoRuns = std::vector<std::pair<std::int64_t, std::int64_t>>;

constexpr double defaultWindowSeconds = 3.0;
// Keeps the cast to an integer in range, and lies below 2^53, so whole window numbers up to it are
// exact in a double.
constexpr double windowIndexLimit = 1e15;

std::size_t mergeUTF16Length(std::string_view text) { return TextOffsets(text).utf16Length().value; }

// The pieces of a text between runs of white space (line breaks are no
// white space here), empty pieces not counted.
std::int64_t mergeWhitespacePieces(std::string_view text) {
    // A piece is counted where it begins, so "a  b c" gives 3 however wide the gaps are.
    std::int64_t count = 0;
    bool inPiece = false;
    for (std::size_t at = 0; at < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, at);
        const bool space = Unicode::isWhitespace(scalar.value);
        if (!space && !inPiece) ++count;
        inPiece = !space;
        at += scalar.length;
    }
    return count;
}

// Step 1: the units of one segment.
std::vector<Unit> unitsOf(const TranscriptSegment& segment, std::size_t candidate, std::size_t segmentIndex) {
    std::vector<Unit> units;
    const double segmentMiddle = (segment.start + segment.end) * 0.5;
    if (!segment.words.empty()) {
        for (std::size_t index = 0; index < segment.words.size(); ++index) {
            const TimedWord& word = segment.words[index];
            const double middle = (word.start + word.end) * 0.5;
            std::optional<double> confidence;
            // A NaN or infinite confidence is treated as absent, since a single one would spoil
            // the mean of its whole window in `choose`.
            if (word.confidence && std::isfinite(*word.confidence)) confidence = word.confidence;
            // A word whose times give no finite middle falls back on the middle of its segment.
            // Words with blank text still become units, so their index stays in the run and does
            // not split the segment later.
            units.push_back(Unit{candidate, segmentIndex, index, std::isfinite(middle) ? middle : segmentMiddle,
                                 Unicode::trimmedWhitespace(word.text), confidence, 1, 0});
        }
        return units;
    }
    std::string text = Unicode::trimmedWhitespace(segment.text);
    // A segment with neither words nor text gives no unit and so does not reach the merged result.
    if (text.empty()) return units;
    const std::int64_t count = mergeWhitespacePieces(text);
    units.push_back(
        Unit{candidate, segmentIndex, std::nullopt, segmentMiddle, std::move(text), std::nullopt, count, 0});
    return units;
}

// Step 2: a candidate's echo words by segment id, as disjoint runs.
std::map<std::string, EchoRuns> echoRunsOf(const std::vector<WordSpan>& echo) {
    std::map<std::string, EchoRuns> runs;
    for (const auto& span : echo)
        if (span.first < span.end) runs[span.segmentID].emplace_back(span.first, span.end);
    for (auto& [id, list] : runs) {
        std::sort(list.begin(), list.end());
        EchoRuns joined;
        for (const auto& run : list) {
            // Touching runs join as well as overlapping ones: [0,2), [2,4) and [3,6) become [0,6).
            // Without this a word in two spans would be counted twice.
            if (!joined.empty() && run.first <= joined.back().second)
                joined.back().second = std::max(joined.back().second, run.second);
            else
                joined.push_back(run);
        }
        list = std::move(joined);
    }
    return runs;
}

// How many indices of `runs` lie in [from, to).
std::int64_t echoIndicesWithin(const EchoRuns& runs, std::int64_t from, std::int64_t to) {
    std::int64_t count = 0;
    for (const auto& [first, end] : runs) {
        const std::int64_t low = std::max(first, from);
        const std::int64_t high = std::min(end, to);
        if (low < high) count += high - low;
    }
    return count;
}

std::int64_t windowIndexOf(double middle, double divisor) {
    const double quotient = middle / divisor;
    if (!std::isfinite(quotient)) return 0;
    // Floor rather than truncation keeps windows equally wide around zero: with a divisor of 3,
    // 7.4 falls in window 2 and -0.5 in window -1.
    return static_cast<std::int64_t>(std::clamp(std::floor(quotient), -windowIndexLimit, windowIndexLimit));
}

// Step 3: every unit in the bucket of its track, window and candidate.
std::map<Track, TrackWindows> gather(const std::vector<Candidate>& candidates, double divisor) {
    std::map<Track, TrackWindows> tracks;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const auto echo = echoRunsOf(candidates[c].echo);
        const auto& segments = candidates[c].segments;
        for (std::size_t s = 0; s < segments.size(); ++s) {
            const TranscriptSegment& segment = segments[s];
            const EchoRuns* runs = nullptr;
            // The system track is not tested for echo; a segment without a track is, like one of
            // any other track.
            if (segment.track != "system" && !echo.empty()) {
                const auto found = echo.find(segment.id);
                if (found != echo.end()) runs = &found->second;
            }
            TrackWindows& windows = tracks[segment.track];
            for (Unit& unit : unitsOf(segment, c, s)) {
                if (runs && unit.word) {
                    const auto word = static_cast<std::int64_t>(*unit.word);
                    unit.echoWords = echoIndicesWithin(*runs, word, word + 1);
                } else if (runs) {
                    unit.echoWords = echoIndicesWithin(*runs, 0, unit.wordCount);
                }
                Window& window = windows[windowIndexOf(unit.middle, divisor)];
                // Sized on first use to one list per candidate, so `window[c]` is valid later even
                // for a candidate that has nothing here.
                if (window.empty()) window.resize(candidates.size());
                window[c].push_back(std::move(unit));
            }
        }
    }
    return tracks;
}

// Brings the scorer's answer into 0 to 1: a missing, NaN, infinite or negative entry counts as 0,
// and 1.4 counts as 1.
double clampedProbability(const LanguageProbabilities& probabilities, const std::string& language) {
    const auto found = probabilities.find(language);
    if (found == probabilities.end() || !std::isfinite(found->second) || found->second < 0) return 0;
    return std::min(found->second, 1.0);
}

// Step 4: the candidate whose words fit one window best.
std::size_t choose(const Window& window, const std::vector<std::string>& languages, const LanguageScorer& scorer) {
    std::vector<std::size_t> present;
    for (std::size_t c = 0; c < window.size(); ++c)
        if (!window[c].empty()) present.push_back(c);
    if (present.empty()) return 0;
    // A lone candidate wins without a call to the scorer.
    if (present.size() == 1) return present.front();

    double best = -std::numeric_limits<double>::infinity();
    std::size_t choice = present.front();
    for (const std::size_t c : present) {
        double confidenceSum = 0;
        std::size_t confidenceCount = 0;
        std::string text;
        for (const Unit& unit : window[c]) {
            if (unit.confidence) {
                confidenceSum += *unit.confidence;
                ++confidenceCount;
            }
            if (unit.text.empty()) continue;
            if (!text.empty()) text += ' ';
            text += unit.text;
        }
        const double confidence = confidenceCount == 0 ? 0 : confidenceSum / static_cast<double>(confidenceCount);
        const double probability =
            text.empty() || !scorer ? 0 : clampedProbability(scorer(text, languages), languages[c]);
        // Mean confidence and probability weigh the same: 0.8 + 0.3 = 1.1 loses to 0.6 + 0.7 =
        // 1.3. A candidate with no confidences gets 0 for that half.
        const double score = confidence + probability;
        // Strictly greater, so on a tie the earlier candidate keeps the window.
        if (score > best) {
            best = score;
            choice = c;
        }
    }
    return choice;
}

// Step 5: the candidate a mostly-echo window is pinned to, if any.
std::optional<std::size_t> echoChoice(const Window& window, std::optional<std::size_t> system) {
    std::optional<std::size_t> pin;
    std::int64_t mostEcho = 0;
    bool systemQualifies = false;
    for (std::size_t c = 0; c < window.size(); ++c) {
        std::int64_t echo = 0;
        std::int64_t words = 0;
        for (const Unit& unit : window[c]) {
            echo += unit.echoWords;
            words += unit.wordCount;
        }
        // At least half of the candidate's words must be echo: 3 of 6 qualifies, 2 of 5 does not.
        if (echo <= 0 || 2 * echo < words) continue;
        if (system && *system == c) systemQualifies = true;
        if (!pin || echo > mostEcho) {
            pin = c;
            mostEcho = echo;
        }
    }
    // The system track's choice wins as soon as it qualifies itself, even if another candidate has
    // more echo words.
    return systemQualifies ? system : pin;
}

// Step 6: a choice switches only where `switchWindows` consecutive windows
// agree; the last windows of a list never switch.
std::vector<std::size_t> smooth(const std::vector<std::size_t>& choices, std::int64_t switchWindows) {
    std::vector<std::size_t> output;
    if (choices.empty()) return output;
    // Anything below 1 acts as 1, which leaves the choices as they are; it also keeps a negative
    // number from becoming a huge unsigned one.
    const std::size_t n = switchWindows < 1 ? 1 : static_cast<std::size_t>(switchWindows);
    const auto agreeFrom = [&](std::size_t i) {
        if (n > choices.size() - i) return false;
        for (std::size_t k = i + 1; k < i + n; ++k)
            if (choices[k] != choices[i]) return false;
        return true;
    };
    std::size_t current = choices.front();
    // The start value is that of the first run long enough to count, so a stray opening window is
    // overruled: with n = 2, 1 0 0 1 1 becomes 0 0 0 1 1. If no run is long enough, the very first
    // choice holds throughout.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (agreeFrom(i)) {
            current = choices[i];
            break;
        }
    }
    output.reserve(choices.size());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] != current && agreeFrom(i)) current = choices[i];
        output.push_back(current);
    }
    return output;
}

// Step 6 with pins: pinned windows keep their pin and are left out of the
// smoothing of the others.
std::vector<std::size_t> smooth(const std::vector<std::size_t>& choices, std::int64_t switchWindows,
                                const std::vector<std::optional<std::size_t>>& pinned) {
    // Free windows on both sides of a pinned one become neighbours here: choices 0 1 0 with the
    // middle pinned to 1 smooth 0 0 and give back 0 1 0.
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (i >= pinned.size() || !pinned[i]) free.push_back(choices[i]);
    const std::vector<std::size_t> smoothed = smooth(free, switchWindows);
    std::vector<std::size_t> output;
    std::size_t next = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i < pinned.size() && pinned[i])
            output.push_back(*pinned[i]);
        else
            output.push_back(smoothed[next++]);
    }
    return output;
}

// Step 7: the choices of one track's windows.
Choices choices(const TrackWindows& windows, const Choices& following, const std::vector<std::string>& languages,
                const LanguageScorer& scorer, std::int64_t switchWindows) {
    std::vector<std::size_t> raw;
    std::vector<std::optional<std::size_t>> pins;
    for (const auto& [index, window] : windows) {
        raw.push_back(choose(window, languages, scorer));
        std::optional<std::size_t> system;
        // The system choice for the same window is preferred, then that of the window before; with
        // neither, the echo counts alone decide the pin.
        if (const auto same = following.find(index); same != following.end())
            system = same->second;
        else if (const auto before = following.find(index - 1); before != following.end())
            system = before->second;
        pins.push_back(echoChoice(window, system));
    }
    const std::vector<std::size_t> smoothed = smooth(raw, switchWindows, pins);
    Choices result;
    std::size_t i = 0;
    // The map is walked in the same order as above, so position i still belongs to the same
    // window. Windows without units are absent from it, so neighbours in the list may lie apart in
    // time.
    for (const auto& entry : windows) result[entry.first] = smoothed[i++];
    return result;
}

// Orders segment starts totally: NaN after every number.
bool mergeStartBefore(double a, double b) {
    // Plain `<` with NaN among the values would break the strict weak ordering that `std::sort`
    // requires; here two NaNs count as the same.
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
}

bool mergeStartSame(double a, double b) { return !mergeStartBefore(a, b) && !mergeStartBefore(b, a); }

bool pieceBefore(const Piece& a, const Piece& b) {
    if (!mergeStartSame(a.segment.start, b.segment.start)) return mergeStartBefore(a.segment.start, b.segment.start);
    const std::string& trackA = a.segment.track ? *a.segment.track : std::string();
    const std::string& trackB = b.segment.track ? *b.segment.track : std::string();
    // Equal starts are ordered by track, candidate, segment and first word, so no two pieces tie
    // and the result does not depend on how `std::sort` treats equals. A missing track sorts as an
    // empty name.
    return std::tie(trackA, a.key, a.first) < std::tie(trackB, b.key, b.first);
}

// The fast way of a piece: the UTF-16 range of the segment's text from the
// first word's offset to the next word's, with the words' offsets rebased;
// none when the offsets do not fit the text.
bool slicePieceByOffsets(const TranscriptSegment& segment, std::size_t first, std::size_t end,
                         TranscriptSegment& piece) {
    const std::size_t count = segment.words.size();
    const TextOffsets offsets(segment.text);
    const auto length = static_cast<std::int64_t>(offsets.utf16Length().value);
    // The first piece keeps any text before its first word and the last any text after its last;
    // text between two words goes with the earlier one. For "Hi there you" with offsets 0, 3 and
    // 9, word 1 alone gives the range 3 to 9, "there ".
    const std::int64_t lo = first > 0 ? segment.words[first].utf16Offset : 0;
    const std::int64_t hi = end == count ? length : segment.words[end].utf16Offset;
    if (lo < 0 || lo > hi || hi > length) return false;
    const auto from = offsets.utf8(UTF16Offset{static_cast<std::size_t>(lo)});
    const auto to = offsets.utf8(UTF16Offset{static_cast<std::size_t>(hi)});
    if (!from || !to) return false;
    std::int64_t previous = lo;
    for (std::size_t i = first; i < end; ++i) {
        const std::int64_t offset = segment.words[i].utf16Offset;
        if (offset < previous || offset > hi) return false;
        previous = offset;
    }
    // All checks come before the first write, so a false return leaves `piece` untouched for the
    // slow way.
    piece.text = UTF8::replacingIllFormed(std::string_view(segment.text).substr(from->value, to->value - from->value));
    piece.words.assign(segment.words.begin() + static_cast<std::ptrdiff_t>(first),
                       segment.words.begin() + static_cast<std::ptrdiff_t>(end));
    for (TimedWord& word : piece.words) word.utf16Offset -= lo;
    return true;
}

// The slow way: the trimmed words joined by single spaces.
void joinPieceWords(const TranscriptSegment& segment, std::size_t first, std::size_t end, TranscriptSegment& piece) {
    piece.text.clear();
    piece.words.clear();
    std::size_t length = 0;
    for (std::size_t i = first; i < end; ++i) {
        TimedWord word = segment.words[i];
        const std::string trimmed = Unicode::trimmedWhitespace(word.text);
        if (!piece.text.empty()) {
            piece.text += ' ';
            ++length;
        }
        const std::size_t wordLength = mergeUTF16Length(trimmed);
        // Offsets and lengths are computed anew for the joined text: " Hi" and "there" give "Hi
        // there" with offsets 0 and 3, lengths 2 and 5.
        word.utf16Offset = static_cast<std::int64_t>(length);
        word.utf16Length = static_cast<std::int64_t>(wordLength);
        piece.text += trimmed;
        length += wordLength;
        piece.words.push_back(std::move(word));
    }
}

// Step 11: words first ... end - 1 of a segment as a segment of their own.
TranscriptSegment piece(const TranscriptSegment& segment, std::size_t first, std::size_t end,
                        const std::string& language) {
    const std::size_t count = segment.words.size();
    if (first == 0 && end >= count) {
        TranscriptSegment whole = segment;
        whole.language = language;
        return whole;
    }
    TranscriptSegment result;
    result.track = segment.track;
    result.speakerID = segment.speakerID;
    result.language = language;
    result.fixes = segment.fixes;
    result.removed = segment.removed;
    // The index of the first word keeps the pieces of one segment apart: words 4 to 6 of "s1"
    // become "s1/4".
    result.id = segment.id + "/" + std::to_string(first);
    result.start = first > 0 ? segment.words[first].start : segment.start;
    // The max keeps a piece from ending before it starts when word times are out of order.
    result.end = std::max(result.start, end == count ? segment.end : segment.words[end - 1].end);
    if (!slicePieceByOffsets(segment, first, end, result)) joinPieceWords(segment, first, end, result);
    return result;
}

// Step 10: the merged segments from the chosen units.
std::vector<TranscriptSegment> segmentsFrom(const std::vector<const Unit*>& chosen,
                                            const std::vector<Candidate>& candidates) {
    std::set<Key> whole;
    std::map<Key, std::vector<std::size_t>> words;
    for (const Unit* unit : chosen) {
        const Key key{unit->candidate, unit->segment};
        if (unit->word)
            words[key].push_back(*unit->word);
        else
            whole.insert(key);
    }

    std::vector<Piece> pieces;
    for (const Key& key : whole) {
        TranscriptSegment segment = candidates[key.candidate].segments[key.segment];
        segment.language = candidates[key.candidate].language;
        pieces.push_back(Piece{key, 0, std::move(segment)});
    }
    for (auto& [key, indices] : words) {
        // Units arrive in window order, which need not be word order, while the run search below
        // needs rising, distinct indices.
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        const Candidate& candidate = candidates[key.candidate];
        // Each run of consecutive indices becomes one piece: 2 3 4 7 gives words 2 to 4 and word
        // 7.
        for (std::size_t i = 0; i < indices.size();) {
            std::size_t j = i;
            while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
            pieces.push_back(
                Piece{key, indices[i],
                      piece(candidate.segments[key.segment], indices[i], indices[j] + 1, candidate.language)});
            i = j + 1;
        }
    }
    std::sort(pieces.begin(), pieces.end(), pieceBefore);

    std::set<std::string> used;
    std::vector<TranscriptSegment> segments;
    segments.reserve(pieces.size());
    for (Piece& entry : pieces) {
        std::string id = entry.segment.id;
        // Pieces of different candidates can share an id. The first in sorted order keeps it,
        // later ones get the language, then a counter: s1, s1/en, s1/en/2.
        if (used.contains(id)) {
            const std::string withLanguage = id + "/" + candidates[entry.key.candidate].language;
            id = withLanguage;
            for (std::int64_t counter = 2; used.contains(id); ++counter)
                id = withLanguage + "/" + std::to_string(counter);
        }
        used.insert(id);
        entry.segment.id = std::move(id);
        segments.push_back(std::move(entry.segment));
    }
    return segments;
}

}  // namespace

Result merge(const std::vector<Candidate>& candidates, const Parameters& parameters, const LanguageScorer& scorer) {
    Result result;
    if (candidates.empty()) return result;
    const double divisor = parameters.windowSeconds > 0 && std::isfinite(parameters.windowSeconds)
                               ? parameters.windowSeconds
                               : defaultWindowSeconds;
    std::vector<std::string> languages;
    for (const auto& candidate : candidates) languages.push_back(candidate.language);

    const std::map<Track, TrackWindows> tracks = gather(candidates, divisor);
    // The system track first: the microphone's echo windows follow it.
    Choices system;
    // Decided ahead of the loop, since the map's order would visit a missing track, or a name
    // sorting before "system", first.
    const auto systemTrack = tracks.find(Track{"system"});
    if (systemTrack != tracks.end())
        system = choices(systemTrack->second, {}, languages, scorer, parameters.switchWindows);

    Summary& summary = result.summary;
    std::vector<const Unit*> chosen;  // into `tracks`
    for (const auto& [track, windows] : tracks) {
        const Choices picked =
            track == Track{"system"} ? system : choices(windows, system, languages, scorer, parameters.switchWindows);
        // Starts empty for each track, so moving from one track to the next is no switch.
        std::optional<std::size_t> previous;
        for (const auto& [index, window] : windows) {
            const auto found = picked.find(index);
            const std::size_t c = found == picked.end() ? 0 : found->second;
            const std::string& language = languages[c];
            summary.windows += 1;
            summary.windowsByLanguage[language] += 1;
            if (previous && *previous != c) summary.switches += 1;
            previous = c;
            std::int64_t& words = summary.wordsByLanguage[language];
            // Smoothing may have picked a candidate with no units in this window; the window then
            // counts with 0 words and adds no text.
            for (const Unit& unit : window[c]) {
                words += unit.wordCount;
                chosen.push_back(&unit);
            }
        }
    }
    result.segments = segmentsFrom(chosen, candidates);
    return result;
}

}  // namespace auren::LanguageMerge
