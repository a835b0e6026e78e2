#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Speakers/WordTimingQuality.hpp"

namespace auren {

// One turn of an export, from a projected turn or, without a projection,
// from one transcript segment.
struct ExportTurn {
    std::string id;  // the projected turn's id, or T1, T2, … for segment turns
    std::optional<std::string> speakerID;
    // Blocks merge only turns with equal keys: "speaker:<id>", "unknown:<track>"
    // for a projected turn without a speaker, "track:<track>" for segment turns.
    std::string groupKey;
    std::string label;
    std::optional<std::string> track;
    double start = 0;
    double end = 0;
    std::string text;
    bool overlap = false;
    std::vector<std::string> otherSpeakerIDs;  // in speaker order
    double score = 0;
    WordTimingQuality timing = WordTimingQuality::measured;
    std::vector<WordSpan> spans;
    std::optional<std::vector<std::string>> languages;  // absent unless the transcript is multilingual
    bool attached = false;  // an interjection shown as said by a neighbour
    // A projected turn on a track the run gave to one speaker (a channel):
    // no voices tell its paragraphs apart, only its pauses.
    bool voiceless = false;

    bool operator==(const ExportTurn&) const = default;
};

}  // namespace auren
