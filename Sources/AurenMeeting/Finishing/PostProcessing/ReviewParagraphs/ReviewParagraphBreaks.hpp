#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenSpeakers/Projection/ProjectedTurn.hpp"

namespace auren {

// The user's paragraph marks in a review: a forced break before a turn, or
// a turn joined to the paragraph before it; at most one mark per turn. The
// marks belong to one labelling run: a mark set under another run drops the
// old ones, and a reread under the same run keeps them where their turns are
// still shown on the same track. Around a word change that may give the
// meeting a new run, a carry-over keeps the breaks (moved through the new
// turn IDs) and drops the joins.
class ReviewParagraphBreaks {
public:
    ReviewParagraphBreaks() = default;

    bool isEmpty() const noexcept { return marks_.empty(); }
    // The turns marked as joined to the paragraph before.
    std::set<std::string> joins() const;
    const std::optional<std::string>& runID() const noexcept { return runID_; }
    int carryOvers() const noexcept { return carryOvers_; }

    // Marks `turn` with a forced break / as joined, under the run `runID`;
    // a run other than the marks' own drops every mark first.
    void insert(const ProjectedTurn& turn, const std::optional<std::string>& runID);
    void join(const ProjectedTurn& turn, const std::optional<std::string>& runID);
    void clearJoins();

    // A change that may replace the labelling run starts / has ended with
    // `turns` shown under `runID` (whether it succeeded or not).
    void beginCarryOver() { ++carryOvers_; }
    void endCarryOver(const std::vector<ProjectedTurn>& turns, const std::optional<std::string>& runID);

    // The turns of `turns`, shown under `runID`, that have a forced break.
    // Under a changed run, `keepsTurnsOf(oldRun)` says whether the new run
    // keeps the old one's turn IDs (an absent old run is never kept): kept,
    // every mark stays a candidate; not kept but carried over, only the
    // breaks; otherwise every mark goes. Each candidate's turn ID goes
    // through `resolve`, and only marks whose turn is shown on the track
    // they were set on stay.
    std::set<std::string> active(const std::vector<ProjectedTurn>& turns, const std::optional<std::string>& runID,
                                 const std::function<bool(const std::string&)>& keepsTurnsOf,
                                 const std::function<std::string(const std::string&)>& resolve);

    bool operator==(const ReviewParagraphBreaks&) const = default;

private:
    enum class Kind { breakBefore, join };
    struct Held {
        std::string track;
        Kind kind = Kind::breakBefore;
        bool operator==(const Held&) const = default;
    };

    void set(const ProjectedTurn& turn, const std::optional<std::string>& runID, Kind kind);

    std::map<std::string, Held> marks_;
    std::optional<std::string> runID_;
    int carryOvers_ = 0;
};

}  // namespace auren
