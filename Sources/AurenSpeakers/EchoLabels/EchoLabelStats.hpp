#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"
#include "AurenSpeakers/EchoLabels/LevelBuckets.hpp"
#include "AurenSpeakers/EchoLabels/ShareBuckets.hpp"
#include "AurenSpeakers/Projection/ProjectedTurn.hpp"

namespace auren {

// What the evidence rule of the acoustic echo mask changes in the labels of
// one call's microphone words: every usable microphone word judged twice,
// before (every local frame trusted, `countingEveryLocalFrame`) and after
// (the mask as analysed), and, with a diarization run, the rows of turns a
// reader sees under each. Counts only: no text, names or times.
struct EchoLabelStats {
    // Seconds on either side of a word's middle that make its surroundings.
    static constexpr double surroundingSeconds = 0.5;
    // Echo frames needed per local frame for surroundings in echo.
    static constexpr std::int64_t echoDominance = 3;

    std::int64_t microphoneWords = 0;
    std::int64_t judgedWords = 0;
    std::int64_t localBefore = 0;
    std::int64_t localAfter = 0;
    std::int64_t localToEcho = 0;
    std::int64_t echoToLocal = 0;
    std::int64_t localToEchoInEcho = 0;
    std::int64_t localToEchoElsewhere = 0;
    LevelBuckets localToEchoLevels;
    LevelBuckets localToEchoElsewhereLevels;
    ShareBuckets localToEchoShares;
    ShareBuckets localToEchoElsewhereShares;
    std::int64_t localInEchoBefore = 0;
    std::int64_t localInEchoAfter = 0;
    // With a run only: all five present, or none.
    std::optional<std::int64_t> microphoneRowsBefore;
    std::optional<std::int64_t> microphoneRowsAfter;
    std::optional<std::int64_t> unknownRowsBefore;
    std::optional<std::int64_t> unknownRowsAfter;
    std::optional<std::int64_t> rowsChanged;

    // Groups shown turns into the rows a reader sees.
    using Rows = std::function<std::vector<std::vector<ProjectedTurn>>(const std::vector<ProjectedTurn>&)>;

    // The counts of one meeting. Calls `rows` exactly twice (before, then
    // after) when `run` is present and never otherwise. Never fails.
    static EchoLabelStats compare(const Transcript& transcript, const AcousticEchoMask& mask,
                                  const std::optional<DiarizationRun>& run, const std::vector<SpeakerEdit>& edits,
                                  const Rows& rows);
    // The sum of the records; without row counters when any record lacks them.
    static EchoLabelStats total(const std::vector<EchoLabelStats>& records);
    // Adds `other` in; an absent row counter takes `other`'s value.
    void add(const EchoLabelStats& other);
    // The one-line text of the record.
    std::string line() const;
    // The text of the four bucket records.
    std::string bucketsText() const;

    // The median echo level and the local share of the frames of a word from
    // `start` to `end`; none when the word has no local frame of its own.
    struct LocalFrames {
        double level = 0;
        double share = 0;
        bool operator==(const LocalFrames&) const = default;
    };
    static std::optional<LocalFrames> localFrames(const AcousticEchoMask& mask, double start, double end);

    // Internal to `compare` (public for its tests): one shown row holding a
    // microphone turn, and how many rows differ between two such lists.
    struct ShownRow {
        std::optional<std::string> speakerID;  // of the row's first turn
        std::vector<std::string> turnIDs;
        std::vector<WordSpan> spans;  // of every turn, turn after turn
        bool operator==(const ShownRow&) const = default;
    };
    static std::int64_t changedRows(const std::vector<ShownRow>& before, const std::vector<ShownRow>& after);

    bool operator==(const EchoLabelStats&) const = default;
};

// Always the first fourteen fields; each row counter only when present.
void to_json(nlohmann::json& j, const EchoLabelStats& value);

}  // namespace auren
