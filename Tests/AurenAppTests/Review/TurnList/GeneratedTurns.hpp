/*
 * Fills the speakers, texts, words and paragraphs it inherits, all in the constructor. Every value
 * is computed from running counters with no randomness, so the same count gives the same meeting
 * each time. One clock, start, runs through all turns, and each turn's text, words and span are
 * built from the same word count so that they agree.
 */
#pragma once

// A long meeting made up in memory for the turn list: `count` turns of three
// speakers in runs of one to three turns, each turn a segment of its own
// with 6 to 30 words, as the list gets them from the review.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenAppModel/Review/TurnList/TurnListContent.hpp"
#include "AurenAppTests/Review/TurnList/TurnListRows.hpp"

namespace auren::apptests {

class GeneratedTurns : public TurnListRows {
public:
    explicit GeneratedTurns(std::size_t count) {
        static const std::vector<std::string> vocabulary{
            "we",   "shipped", "the",     "release", "on",     "Friday", "and",   "then",  "the",
            "dashboards", "came", "back", "after", "a",     "short",  "outage", "so",    "nobody", "noticed",
            "much", "of",      "anything", "until", "Monday", "morning", "when", "support", "called"};
        for (int s = 1; s <= 3; ++s) {
            const std::string id = "S" + std::to_string(s);
            speakers.push_back(ProjectedSpeaker(
                {.id = id, .ordinal = s, .name = "Speaker " + std::to_string(s), .label = "Speaker " + std::to_string(s)}));
        }
        double start = 0;
        std::size_t made = 0;
        for (std::size_t run = 0; made < count; ++run) {
            const std::string speaker = "S" + std::to_string(run % 3 + 1);
            // Runs go 1, 2, 3 turns and repeat, with the last cut to fit: a count of 4 gives 1, 2,
            // 1. A count of 0 makes no paragraphs but keeps the three speakers.
            const std::size_t length = std::min<std::size_t>(run % 3 + 1, count - made);
            ReviewParagraph paragraph;
            for (std::size_t t = 0; t < length; ++t, ++made) {
                const std::string id = "G" + std::to_string(made);
                const std::string segment = "seg-" + id;
                // Turns 0 to 4 get 6, 13, 20, 27 and 9 words; 7 and 25 share no factor, so 25
                // turns in a row cover each length from 6 to 30 once.
                const std::size_t wordCount = 6 + (made * 7) % 25;
                std::string text;
                std::vector<ReviewWord> shown;
                for (std::size_t w = 0; w < wordCount; ++w) {
                    // Steps of 3 through 28 entries reach each entry before repeating; turn 0
                    // begins "we release and".
                    const std::string& word = vocabulary[(made + w * 3) % vocabulary.size()];
                    text += (w == 0 ? "" : " ") + word;
                    shown.emplace_back(WordRef{segment, static_cast<std::int64_t>(w)}, word,
                                       start + 0.3 * static_cast<double>(w), std::nullopt, true);
                }
                ProjectedTurn turn;
                turn.id = id;
                turn.track = "mic";
                turn.start = start;
                turn.end = start + 0.3 * static_cast<double>(wordCount);
                turn.speakerID = speaker;
                turn.spans = {WordSpan{segment, 0, static_cast<std::int64_t>(wordCount)}};
                // Reads turn.end, so it has to come before the turn is moved into the paragraph.
                start = turn.end + 0.5;
                texts[id] = std::move(text);
                words[id] = std::move(shown);
                paragraph.turns.push_back(std::move(turn));
            }
            // Adds to the 0.5 s after each turn, so runs lie 3.5 s apart: turn 0 ends at 1.8 and
            // turn 1 starts at 5.3.
            start += 3;
            paragraphs.push_back(std::move(paragraph));
        }
    }
};

}  // namespace auren::apptests
