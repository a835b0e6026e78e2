#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraph.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewJoinRequest.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewJoinResolution.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewSplitRequest.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewSplitResolution.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewAssignTarget.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitPlace.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

namespace auren {

class ReviewSession;
class ReviewWindow;
struct ReviewWindowShared;

// The review window's joins and splits of turns: what a join or split the
// turn list asks for means against the rows (joins against every row, the
// ones a search hides too; splits against the rows shown), and how it is
// applied. A join of rows of one speaker only marks the rows; across
// speakers the later row's turns also go to the earlier row's first speaker
// (or to no one) in one assignment, while the key window refuses keys for a
// join made from the word field; a failed assignment drops the marks. A
// split inside a turn is a speaker edit, one at a turn's start or end only
// breaks the row. Afterwards the word field reopens where the user was, or
// the new row's speaker pop-up opens; the toolbar's Split Turn opens the
// split sheet. The window's side class; main thread only.
class ReviewJoins {
public:
    // The open word field a split came from.
    struct SplitField {
        ReviewSplitRequest::Field field;
        ReviewRevision seen;
        bool atEnd = false;
        std::optional<std::string> turnID;
    };
    // Where a word the field was on stands after word moves.
    struct Boundary {
        WordRef word;
        bool atEnd = false;
        bool operator==(const Boundary&) const = default;
    };

    static constexpr const char* closingMessage = "The review is closing.";
    static constexpr const char* notEditableMessage = "This meeting cannot be changed right now.";
    static constexpr const char* joinRelabelledMessage = "The speakers were labelled again since; try the join again.";
    static constexpr const char* splitRelabelledMessage =
        "The speakers were labelled again since; choose where to split again.";
    static constexpr const char* rowGoneMessage = "That turn no longer starts a row; try the join again.";
    static constexpr const char* firstTurnMessage =
        "This is the meeting's first turn; there is no turn before it to join.";
    static constexpr const char* lastTurnMessage = "This is the meeting's last turn; there is no turn after it to join.";
    static constexpr const char* joinedMessage = "Joined with the turn before. Return here splits it again.";
    static constexpr const char* joinedAcrossMessage =
        "Joined: the turn took the speaker of the one before. Ctrl+Z gives it its own speaker back.";
    static constexpr const char* startsHereMessage =
        "The turn already starts here. Return at the start of a later word splits the turn before it.";
    static constexpr const char* endsHereMessage = "The turn already ends here.";
    static constexpr const char* notShownMessage = "Those words are no longer shown; try the split again.";

    ReviewJoins(ReviewWindow& window, ReviewWindowShared& shared) : window_(window), shared_(shared) {}
    ReviewJoins(const ReviewJoins&) = delete;
    ReviewJoins& operator=(const ReviewJoins&) = delete;

    // The turn list's join and split callbacks and the Split Turn button,
    // bound to the window.
    void wire();

    ReviewJoinResolution resolveJoin(const ReviewJoinRequest& request) const;
    // The join of the row `paragraphID` with the row before (or, `forward`,
    // of the next row with it) among `paragraphs`.
    static ReviewJoinResolution joinResolution(const std::string& paragraphID, bool forward,
                                               const std::vector<ReviewParagraph>& paragraphs);
    void applyJoin(const ReviewParagraphJoin& join, const ReviewJoinRequest& request);
    // Opens the word field again where a join from it was asked.
    bool reopenJoinField(const ReviewJoinRequest& request, const std::string& message);

    ReviewSplitResolution resolveSplit(const ReviewSplitRequest& request) const;
    // What a split at `place` means for the rows shown; `refusal` says why a
    // turn cannot be split at a word.
    static ReviewSplitResolution splitResolution(
        const std::optional<ReviewSplitPlace>& place, const std::vector<ReviewParagraph>& paragraphs,
        const std::function<std::optional<std::string>(const std::string&, const WordRef&)>& refusal);
    void applySplit(const ReviewParagraphSplit& split, const ReviewRevision& seen, bool focus,
                    const std::optional<SplitField>& field);
    // Where `word` (its end with `atEnd`) stands after `moves`: the first
    // (or, at the end, the last) of the words that replaced it, or where
    // deleted words were.
    static std::optional<Boundary> splitBoundary(const std::optional<ReviewWord>& word, bool atEnd,
                                                 std::span<const ReviewWordMove> moves);
    // The toolbar's Split Turn: the split sheet over the one selected row.
    void splitTurn();

    // Opens the speaker pop-up of the row starting at the word, the search
    // cleared once when the row is not shown.
    bool focusSpeaker(const WordRef& startingAt, const std::optional<std::string>& turnID,
                      const std::optional<std::string>& splitOf);
    // The window dropped the pending joins: a join still being reassigned
    // skips its last steps.
    void joinsDropped() { ++joinsCleared_; }

private:
    // A join whose turns are being reassigned.
    struct JoinRun {
        ReviewParagraphJoin join;
        ReviewJoinRequest request;
        std::string message;
        int fieldCount = 0;              // the fields opened when it began
        std::optional<int> number;       // a join from the field: its number
        std::int64_t joinsCleared = 0;   // the marks' drops when it began
        ReviewAssignTarget target;
    };
    // A turn split being saved.
    struct SplitRun {
        ReviewParagraphSplitCases::SplitTurn split;
        ReviewRevision seen;
        bool focus = false;
        std::optional<SplitField> field;
        int fieldsOpened = 0;  // when it began
    };

    static Task<void> reassigned(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review, JoinRun run);
    static Task<void> splitSaved(std::weak_ptr<ReviewWindow> weak, std::shared_ptr<ReviewSession> review, SplitRun run);
    static Task<void> restoreSplitField(std::weak_ptr<ReviewWindow> weak, SplitField field, int fieldsOpened,
                                        std::string why);
    // The last steps of a join: the rows shown, the message announced, the
    // field reopened or the joined row selected.
    void finishJoin(const ReviewParagraphJoin& join, const ReviewJoinRequest& request, const std::string& message,
                    int fieldCount);
    bool reopenAtBoundary(const std::optional<ReviewWord>& word, bool atEnd, std::span<const ReviewWordMove> moves,
                          const std::optional<std::string>& turnID, const std::string& message);
    bool restoreAttempt(const SplitField& field, const std::string& why);
    // Whether a choice made under `seenRun` (none: the run shown) still
    // holds for the run shown.
    static bool runHolds(const ReviewSession& review, const std::optional<std::string>& seenRun);
    void announce(const std::string& message) const;

    ReviewWindow& window_;
    ReviewWindowShared& shared_;
    // How often the user's pending joins were dropped.
    std::int64_t joinsCleared_ = 0;
};

}  // namespace auren
