#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Review/TurnList/TurnTableView.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenMeeting/Workspace/Review/Choices/JoinChoice.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewJoinRequest.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewJoinResolution.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewSplitRequest.hpp"
#include "AurenMeeting/Workspace/Review/Choices/ReviewSplitResolution.hpp"
#include "AurenMeeting/Workspace/Review/Choices/SplitChoice.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"

namespace auren {

class TurnCellView;
class TurnListView;

// The turn list's joins and splits: a delete key or Return at the ends of
// the open, unchanged word field, a word's menu item or a row's
// accessibility action becomes a join or split request; the window answers
// it through `resolveJoin` and `resolveSplit` and takes an accepted one
// through `onJoin` and `onSplit`. Refusals from the field show as its edit
// message (the field stays open), refusals of a chosen offer go to
// `onJoinRefused` and `onSplitRefused`, and a menu offer that would be
// refused shows disabled with the refusal as its tool tip. It also reopens
// the word field and opens a row's speaker pop-up once the window applied a
// join or split. Unset callbacks: no offers, the keys keep their ordinary
// meaning. Main thread only; owned by the list, whose table, cells and word
// editor it wires.
class TurnListRequests {
public:
    explicit TurnListRequests(TurnListView& list);
    ~TurnListRequests();
    TurnListRequests(const TurnListRequests&) = delete;
    TurnListRequests& operator=(const TurnListRequests&) = delete;

    // ---- Callbacks the window sets --------------------------------------
    std::function<ReviewJoinResolution(const ReviewJoinRequest&)> resolveJoin;
    std::function<void(const ReviewParagraphJoin&, const ReviewJoinRequest&)> onJoin;
    std::function<void(const std::string&)> onJoinRefused;
    std::function<ReviewSplitResolution(const ReviewSplitRequest&)> resolveSplit;
    std::function<void(const ReviewParagraphSplit&, const ReviewSplitRequest&)> onSplit;
    std::function<void(const std::string&)> onSplitRefused;

    // A delete key in the open field (`forward`: Delete, else Backspace);
    // whether the key went to a join attempt.
    bool joinFromField(bool forward);
    // Return in the open field; whether the key went to a split attempt.
    bool splitFromField();

    // The join-with-previous request of a row.
    std::optional<ReviewJoinRequest> joinRequest(int row) const;
    // The join a row's first word offers (none for other words, or when
    // there is nothing to join).
    std::optional<TurnTableView::JoinOffer> joinOffer(int row, std::size_t index) const;
    // The split-before request for a word of a row (none for the first).
    std::optional<ReviewSplitRequest> splitRequest(int row, std::size_t index) const;
    // The split a clicked word offers; none when the rows changed under it.
    std::optional<TurnTableView::SplitOffer> splitOffer(int row, const ReviewWord& word, std::size_t index) const;
    // One split request a word of the row, for accessibility: none for the
    // first word.
    std::vector<std::optional<ReviewSplitRequest>> splitRequests(int row) const;
    // Resolves a chosen offer again and hands it on or reports the refusal.
    void joinChosen(const JoinChoice& choice);
    void splitChosen(const SplitChoice& choice);

    // Installs the join and split hooks of a cell's text.
    void wireCell(TurnCellView* cell);

    // Whether the user is typing: a word field is open, or the list's
    // window has its focus in an editable text field.
    bool typingElsewhere() const;
    // Opens the word field on the first word `at` (of the turn `inTurn` when
    // given), the caret at its end or start, with that edit message; false
    // while another edit is open, which it never replaces.
    bool reopenField(const WordRef& at, bool atEnd, const std::string& message,
                     const std::optional<std::string>& inTurn);
    // Selects the row starting with `startingAt` (its first turn `turnID`,
    // or made by splitting `splitOf`) and opens its speaker pop-up.
    bool focusSpeaker(const WordRef& startingAt, const std::optional<std::string>& turnID,
                      const std::optional<std::string>& splitOf);
    // The turn that holds word `index` of the row `paragraphID`.
    std::optional<std::string> turnID(std::size_t index, const std::string& paragraphID) const;

    // What the rows are shown under now.
    ReviewRevision revision() const;

private:
    struct RowWords {
        std::vector<ReviewWord> words;
        std::vector<std::string> turnIDs;  // by word
    };
    RowWords rowWords(std::size_t row) const;
    int rowOf(const std::string& paragraphID) const;

    TurnListView& list_;
};

}  // namespace auren
