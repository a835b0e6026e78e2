#pragma once

#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "AurenAppModel/Review/TurnList/TurnListContent.hpp"
#include "AurenAppModel/Review/TurnList/TurnListReload.hpp"
#include "AurenAppModel/Review/TurnList/TurnRowSource.hpp"
#include "AurenApp/Review/TurnList/TurnTableView.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewAssignTarget.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewDeletedWords.hpp"

class QAction;
class QFont;
class QToolButton;

namespace auren {

class TurnCellView;
class TurnListRequests;
class TurnWordEditor;

// The review's list of turns: one row a paragraph (a speaker's run of
// turns), each a turn cell with its start time, speaker pop-up and words.
// It owns the rows, their heights and the cache of them, the selection (kept
// by turn ID across updates), the highlight of the paragraph and word being
// played and the news of a scroll by hand. It decides nothing about the
// meeting: every intent leaves through a callback (unset: skipped; where an
// answer is expected, unset means no refusal and nothing offered). Main
// thread only.
class TurnListView : public QWidget, private TurnRowSource {
public:
    explicit TurnListView(QWidget* parent = nullptr);
    ~TurnListView() override;

    // The font of all turn text.
    static const QFont& textFont();

    // ---- Callbacks the window sets ---------------------------------------
    std::function<void(double)> onPlay;  // seconds
    std::function<void(const WordRef&)> onRevertFix;
    std::function<void(const std::vector<std::string>&, const ReviewAssignTarget&)> onAssign;
    std::function<void(const std::vector<std::string>&)> onNewSpeaker;
    std::function<void()> onSelectionChange;
    std::function<void(const std::string&)> onAcceptHint;  // a turn ID
    std::function<void()> onUserScroll;
    // A word of a cell's text is to be edited while the list is not in
    // word-editing mode; asked before the field opens.
    std::function<void()> onRequestEditing;
    std::function<std::optional<std::string>(const WordRef&)> revertRefusal;
    std::function<std::vector<ReviewDeletedWords>(const std::string&)> deletedWords;  // by turn ID
    std::function<void(const std::string&)> onRestoreDeleted;                         // a segment ID
    // Opens a row's speaker pop-up; by default on the next turn of the event
    // loop, only in the focused window and while no text field has the focus.
    std::function<void(QToolButton*)> openSpeakerMenu;

    // Set by the window's toolbar; with `editable` it gates word editing and
    // the deleted-words offer.
    bool canEditWords = true;

    TurnTableView& table() { return *table_; }
    // Replaces the content; an update with the same paragraph IDs reloads
    // only the rows that differ, and the selection is restored by turn ID.
    void update(TurnListContent content);
    // What the last update reloaded.
    const TurnListReload& lastReload() const { return lastReload_; }
    const std::vector<ReviewParagraph>& paragraphs() const { return paragraphs_; }
    const std::vector<ReviewWordMove>& wordMoves() const { return wordMoves_; }
    // What the shown words were last rewritten under, as the window pushed it.
    std::int64_t wordsEpoch() const { return wordsEpoch_; }
    const std::optional<std::string>& runID() const { return runID_; }
    // The in-place word editing of the rows; it follows the open field after
    // every update.
    TurnWordEditor& wordEditor() const { return *wordEditor_; }
    // The joins and splits asked for from the rows and the word field.
    TurnListRequests& requests() const { return *requests_; }
    bool editable() const { return editable_; }
    // Whether the list is in word-editing mode (the table and the texts
    // follow it).
    bool editingWords() const { return editingWords_; }
    void setEditingWords(bool editing);

    // Selects the rows holding these turns; with `scroll`, brings the first
    // of them into view.
    void select(const std::vector<std::string>& turnIDs, bool scroll);
    std::vector<ReviewParagraph> selectedParagraphs() const;
    std::vector<ProjectedTurn> selectedTurns() const;
    std::vector<std::string> selectedTurnIDs() const;

    // Moves the playing highlight to a turn (or the paragraph playing at
    // `time` without one); whether the playing paragraph or word changed.
    bool showPlaying(const std::optional<std::string>& turnID, double time);
    void clearPlaying();
    // Brings the playing word (in a tall row) or row into view.
    void scrollToPlaying();
    std::optional<std::string> playingParagraphID() const { return playingParagraphID_; }
    std::optional<std::size_t> playingWord() const { return playingWord_; }

    // The deleted words a row offers to restore.
    std::vector<ReviewDeletedWords> deletedWordsOffer(int row) const;
    // The row's shown text and its words, as its cell shows them.
    std::string text(const ReviewParagraph& paragraph) const;
    std::vector<ReviewWord> words(const ReviewParagraph& paragraph) const;
    std::vector<ReviewWord> turnWords(const ProjectedTurn& turn) const;

    // Whether a speaker pop-up may open now: it is in the focused window
    // and no text field of that window has the focus.
    static bool mayOpenSpeakerMenu(const QToolButton& popUp);
    // Whether the heights wait for a live resize to end.
    bool heightsStale() const { return heightsStale_; }

private:
    // TurnRowSource
    int numberOfRows() const override;
    int heightOfRow(int row) override;
    QWidget* viewForRow(TurnRowTable& table, int row) override;
    void selectionDidChange() override;

    TurnCellView* makeCell();
    void timeClicked(TurnCellView* cell);
    void speakerChosen(TurnCellView* cell, QAction* item);
    void restoreSelection(const std::vector<std::string>& turnIDs);
    void refreshHeights();
    void columnResized();
    void markPlaying(int row, bool playing);
    std::optional<std::size_t> wordPlaying(const ReviewParagraph& paragraph, const std::optional<std::string>& turnID,
                                           double time) const;
    bool rowValid(int row) const { return row >= 0 && row < static_cast<int>(paragraphs_.size()); }
    const std::string& shownText(int row) const;

    struct Height {
        std::vector<WordSpan> spans;
        std::string text;
        int height = 0;
    };

    TurnTableView* table_;
    std::vector<ReviewWordMove> wordMoves_;
    std::int64_t wordsEpoch_ = 0;
    std::optional<std::string> runID_;
    std::vector<ReviewParagraph> paragraphs_;
    std::unordered_map<std::string, int> rowOf_;  // turn ID -> row
    std::unordered_map<std::string, std::string> labels_;  // speaker ID -> label
    std::unordered_map<std::string, MeetingTurnHint> hints_;
    std::vector<ProjectedSpeaker> speakers_;
    std::vector<SpeakerProfile> people_;
    bool editable_ = true;
    std::function<std::string(const ProjectedTurn&)> text_;
    std::function<std::vector<ReviewWord>(const ProjectedTurn&)> words_;
    bool editingWords_ = false;
    std::optional<std::string> playingParagraphID_;
    std::optional<std::size_t> playingWord_;
    std::unordered_map<std::string, Height> heights_;  // by paragraph ID
    int heightWidth_ = 0;
    bool heightsStale_ = false;
    std::vector<std::string> shownTexts_;  // by row
    TurnListReload lastReload_;
    std::unique_ptr<TurnWordEditor> wordEditor_;
    std::unique_ptr<TurnListRequests> requests_;
};

}  // namespace auren
