#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitPlace.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"

namespace auren {

// The decisions behind splitting a turn at the word the user chose, apart
// from the review that acts on them: carrying word positions through the
// word changes made since the choice, whether a labelling run still keeps
// the turn ids of an earlier one, where in a turn a split falls, and which
// words may not be split. Pure functions of their arguments.
struct ReviewSplitRules {
    static constexpr std::string_view labelledAgain =
        "The speakers were labelled again since; choose where to split again.";
    static constexpr std::string_view wordsChangedElsewhere =
        "The words were changed elsewhere while the split was being chosen; choose where to split again.";
    static constexpr std::string_view wordEditedMeanwhile =
        "That word was edited while the split was being chosen; choose where to split again.";
    static constexpr std::string_view insideEditedWords =
        "That word is part of words you edited together; split before or after them.";

    // References carried through word moves, and whether any of them fell
    // inside a stretch a move replaced.
    struct Followed {
        std::vector<WordRef> refs;
        bool replaced = false;
        bool operator==(const Followed&) const = default;
    };

    // Carries each reference through the moves in order (a later move sees
    // what the earlier ones made of it): a reference of another segment or
    // ahead of the replaced stretch stays; one inside it lands at the same
    // offset into the replacement, never past its last word (at its lower
    // bound when it is empty), and is marked; one at or after the stretch's
    // end shifts by the difference in length.
    static Followed follow(std::vector<WordRef> refs, std::span<const ReviewWordMove> moves);

    // Whether `current` kept the turn ids of `earlier`: following
    // `turnKeepingRuns` (run -> the run whose turn ids it kept) back from
    // `current` reaches `earlier`. A run does not keep its own turns (callers
    // compare the ids first), and a cycle in the map ends with false.
    static bool keepsTurns(const std::map<std::string, std::string>& turnKeepingRuns, std::string_view earlier,
                           std::string_view current);

    // labelledAgain when a choice made under `seenRun` no longer holds for
    // the shown run; none without a seen run, for the shown run itself, or
    // when the shown run keeps the seen run's turns.
    static std::optional<std::string> runRefusal(const std::map<std::string, std::string>& turnKeepingRuns,
                                                 const std::optional<std::string>& seenRun,
                                                 const std::optional<std::string>& shownRun);

    // The review's word changes as they stand now.
    struct WordsNow {
        std::span<const ReviewWordMove> moves;  // every word move saved, oldest first
        std::int64_t movesRead = 0;             // how many of them the shown words contain
        std::int64_t wordsEpoch = 0;
    };

    // References chosen in words that held `seenMoves` of the word moves,
    // in the words shown now: unchanged when that is what is shown; carried
    // through the moves taken in since, oldest first, or back through the
    // inverses of those taken back since, newest first.
    static Followed sinceSeen(std::vector<WordRef> refs, std::int64_t seenMoves, const WordsNow& now);

    // The chosen word in today's words: as given without a revision or when
    // the revision saw the moves shown now; carried through the moves taken
    // in since, or back through the inverses of those taken back since,
    // newest first. Throws AurenError::invalidInput wordsChangedElsewhere for
    // another words epoch, wordEditedMeanwhile when the word was replaced.
    static WordRef splitWord(const WordRef& chosen, const std::optional<ReviewRevision>& seen, const WordsNow& now);

    // Whether the word lies strictly inside a review edit of the segment
    // (after its first word, before its end): such words were edited
    // together and stay together.
    static bool insideReviewEdit(const TranscriptSegment& segment, std::int64_t word);

    // Where a split at `word` of the turn with these shown words falls:
    // after the word, inside the turn at the next word, or at its end after
    // its last; before it, at the turn's start for its first word, else
    // inside at the word. None when the word is not among the turn's words.
    static std::optional<ReviewSplitPlace> place(const WordRef& word, bool after, const std::string& turnID,
                                                 const std::vector<ReviewWord>& turnWords);
};

}  // namespace auren
