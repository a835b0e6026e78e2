/*
 * Builds paragraphs from turns and answers questions about them: which one plays at a time, which
 * word plays, and what a split or join click asks for. Nothing is stored between calls. Word
 * positions run across a paragraph's turns in order, so an index from `playingWord` names the same
 * word in `split` only if both maps hold equally many words for the turns.
 */
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphs.hpp"

#include <cmath>

namespace auren::ReviewParagraphs {

namespace {

bool continuesParagraph(const ProjectedTurn& turn, const ReviewParagraph& paragraph, double furthestEnd,
                        const std::set<std::string>& breaks, const std::set<std::string>& joins, double gap) {
    // Tested before the joins, so a join mark has no effect while the speakers differ; that is why
    // `join` also lists turns to reassign.
    if (turn.speakerID != paragraph.speakerID()) return false;
    if (joins.contains(turn.id)) return true;
    if (!turn.speakerID && turn.track != paragraph.turns.back().track) return false;
    if (turn.id.find('/') != std::string::npos) return false;
    if (breaks.contains(turn.id)) return false;
    // The limit is exclusive: with a gap of 3 and a furthest end of 10, a start of 12.9 continues
    // and 13 does not. An overlapping turn gives a negative distance and continues.
    return std::isfinite(turn.start) && std::isfinite(furthestEnd) && turn.start - furthestEnd < gap;
}

}  // namespace

std::vector<ReviewParagraph> group(const std::vector<ProjectedTurn>& turns, const std::set<std::string>& breaks,
                                   const std::set<std::string>& joins, double gap) {
    std::vector<ReviewParagraph> paragraphs;
    double furthestEnd = 0;
    for (const ProjectedTurn& turn : turns) {
        if (!paragraphs.empty() && continuesParagraph(turn, paragraphs.back(), furthestEnd, breaks, joins, gap)) {
            paragraphs.back().turns.push_back(turn);
            // A short turn inside a longer one must not pull the end back: after 0–10 and 2–4 it
            // stays 10, so a turn at 12 is 2 s away, not 8.
            if (turn.end > furthestEnd) furthestEnd = turn.end;
            continue;
        }
        paragraphs.push_back(ReviewParagraph{{turn}});
        furthestEnd = turn.end;
    }
    return paragraphs;
}

std::optional<std::size_t> index(double time, const std::vector<ReviewParagraph>& paragraphs) {
    std::optional<std::size_t> playing;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const ReviewParagraph& paragraph = paragraphs[i];
        // The end is exclusive, so where one paragraph ends at 5 and the next starts at 5, the
        // first no longer plays at 5.
        if (!(paragraph.start() <= time && time < paragraph.end())) continue;
        if (!playing || paragraph.start() >= paragraphs[*playing].start()) playing = i;
    }
    return playing;
}

namespace {

// How many words a turn has, by its entry in a per-turn map.
template <class Map>
std::ptrdiff_t countOf(const Map& map, const std::string& turnID) {
    const auto found = map.find(turnID);
    return found == map.end() ? 0 : static_cast<std::ptrdiff_t>(found->second.size());
}

constexpr double wordTolerance = 0.01;

}  // namespace

std::optional<std::size_t> playingWord(const ReviewParagraph& paragraph, const std::optional<std::string>& turnID,
                                       double time,
                                       const std::unordered_map<std::string, std::vector<double>>& starts) {
    // The number of words before each turn: turns of 3, 0 and 4 words get offsets 0, 3 and 3.
    std::vector<std::ptrdiff_t> offsets;
    offsets.reserve(paragraph.turns.size());
    std::ptrdiff_t offset = 0;
    for (const ProjectedTurn& turn : paragraph.turns) {
        offsets.push_back(offset);
        offset += countOf(starts, turn.id);
    }
    const auto indexFrom = [](std::ptrdiff_t value) -> std::optional<std::size_t> {
        if (value < 0) return std::nullopt;
        return static_cast<std::size_t>(value);
    };
    if (turnID) {
        for (std::size_t t = 0; t < paragraph.turns.size(); ++t) {
            if (paragraph.turns[t].id != *turnID) continue;
            // Stands for no word begun yet. At offset 3 it gives index 2, the last word before
            // this turn; at offset 0 it gives -1, which `indexFrom` turns into no word.
            std::ptrdiff_t word = -1;
            if (const auto found = starts.find(*turnID); found != starts.end()) {
                for (std::size_t w = 0; w < found->second.size(); ++w) {
                    if (found->second[w] <= time + wordTolerance) word = static_cast<std::ptrdiff_t>(w);
                }
            }
            return indexFrom(offsets[t] + word);
        }
    }
    // Reached without a playing turn, or with one from outside the paragraph. If turns ending at
    // 10 and 4 have both started, the first is chosen although the second may have begun later.
    std::optional<std::size_t> latest;
    for (std::size_t t = 0; t < paragraph.turns.size(); ++t) {
        const ProjectedTurn& turn = paragraph.turns[t];
        if (!(turn.start <= time)) continue;
        if (!latest || turn.end >= paragraph.turns[*latest].end) latest = t;
    }
    if (!latest) return std::nullopt;
    return indexFrom(offsets[*latest] + countOf(starts, paragraph.turns[*latest].id) - 1);
}

std::optional<ReviewParagraphSplit> split(const ReviewParagraph& paragraph,
                                          const std::unordered_map<std::string, std::vector<WordRef>>& words,
                                          std::ptrdiff_t at) {
    if (at <= 0) return std::nullopt;
    std::ptrdiff_t first = 0;
    for (const ProjectedTurn& turn : paragraph.turns) {
        const std::ptrdiff_t count = countOf(words, turn.id);
        // `first` never exceeds `at` here, so a turn without words fails this test and is passed
        // over. With turns of 3 and 4 words, `at` 3 breaks before the second turn and `at` 5
        // splits it at its word 2.
        if (first + count > at) {
            if (at == first) return ReviewParagraphSplitCases::BreakBefore{turn.id};
            return ReviewParagraphSplitCases::SplitTurn{turn.id, words.at(turn.id)[static_cast<std::size_t>(at - first)]};
        }
        first += count;
    }
    return std::nullopt;
}

ReviewParagraphJoin join(const ReviewParagraph& paragraph, const ReviewParagraph& previous) {
    ReviewParagraphJoin result;
    result.turnIDs = paragraph.turnIDs();
    result.speakerID = previous.speakerID();
    // Two absent speakers compare equal, so joining two unlabelled paragraphs reassigns nothing.
    if (paragraph.speakerID() != previous.speakerID()) result.reassign = result.turnIDs;
    return result;
}

}  // namespace auren::ReviewParagraphs
