#pragma once

#include <QObject>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Review/TurnList/WordEditField.hpp"
#include "AurenAppModel/Review/TurnList/WordEditTarget.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraph.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

namespace auren {

class TurnListView;
class TurnTextView;

// The turn list's in-place word editing: a click on a word in word-editing
// mode opens the one field over it, a drag or a Shift-click widens it within
// one segment of one turn, and the typed text leaves when the field is saved
// (`onEditWords`), set aside (`onKeepWordEdit`) or taken by the window
// (`close` after reading `wordEdit` and `typed`). After every update of the
// list the open field follows its words through the word moves, or is set
// aside when they cannot be followed. It saves nothing itself. Main thread
// only; owned by the list.
class TurnWordEditor {
public:
    enum class Advance { none, next, previous };

    // A kept edit to open again.
    struct Reopening {
        std::vector<ReviewWord> words;
        std::string typed;
        std::optional<std::string> message;
        std::optional<ReviewRevision> seen;
        std::optional<int> caret;  // UTF-16; none: the end
        std::optional<std::string> inTurn;
    };

    explicit TurnWordEditor(TurnListView& list);
    ~TurnWordEditor();
    TurnWordEditor(const TurnWordEditor&) = delete;
    TurnWordEditor& operator=(const TurnWordEditor&) = delete;

    // ---- Callbacks the window sets (unset: skipped) ---------------------
    // The words, the typed text as in the field, whether to add it to the
    // word list, and what the words were shown under.
    std::function<void(const std::vector<ReviewWord>&, const std::string&, bool, const ReviewRevision&)> onEditWords;
    // An edit set aside; unset: it goes to onEditWords without the word list.
    std::function<void(const std::vector<ReviewWord>&, const std::string&, const ReviewRevision&)> onKeepWordEdit;
    std::function<void(const std::optional<std::string>&)> onEditMessage;  // none clears it
    // The text a field over these words opens with; none: the shown text.
    std::function<std::optional<std::string>(const std::vector<ReviewWord>&)> editText;
    // Why these words cannot be edited; a message refuses.
    std::function<std::optional<std::string>(const std::vector<ReviewWord>&)> editRefusal;
    // Return and Delete at the field's ends; whether they took the key.
    std::function<bool()> splitFromField;
    std::function<bool(bool)> joinFromField;  // forward

    const std::optional<WordEditTarget>& wordEdit() const { return wordEdit_; }
    WordEditField& field() const { return *field_; }
    // The field's text, as typed.
    std::string typed() const;
    // How many times a field opened.
    int fieldsOpened() const { return fieldsOpened_; }
    bool extending() const { return extending_; }

    // Opens a field over a row's words from `from` through `through` (either
    // order) or, with `extend` and an open edit in that row, widens it from
    // its anchor.
    void beginEditing(int row, std::size_t from, std::size_t through, bool extend);
    // The start and end of a press on the table in word-editing mode.
    void editClickBegan(bool extend);
    void editClickEnded();
    void commit(bool addTerm, Advance advance);
    // The typed text dropped.
    void cancel();
    // The field closed without sending anything.
    void close();
    // The typed text handed on to be saved later, when it changed.
    void keep();
    // After an update: `resolve` gives the IDs turns carry now.
    void follow(const std::function<std::string(const std::string&)>& resolve);
    void reposition();
    // Whether the kept edit opened again.
    bool reopen(const Reopening& reopening);

    // The field placed on the viewport where its table frame is now.
    void place();

private:
    struct Flat {
        std::vector<ReviewWord> words;
        std::vector<std::size_t> turnOf;     // by flat index
        std::vector<std::string> turnIDs;    // by flat index
    };

    bool mayEdit() const;
    Flat flat(const ReviewParagraph& paragraph) const;
    int rowOf(const std::string& paragraphID) const;
    bool differs(const std::string& typed) const;
    std::vector<std::string> wordTexts(const std::vector<ReviewWord>& words) const;
    void message(const std::optional<std::string>& text);
    void openField(int row, const ReviewParagraph& paragraph, const Flat& words, std::size_t first, std::size_t last,
                   std::size_t anchor);
    TurnTextView* textView(int row) const;
    void position(int row, std::size_t first, std::size_t last);
    void keepFieldAfterRefusedExtension();
    bool command(WordEditField::Command command);
    void endedEditing();

    TurnListView& list_;
    WordEditField* field_;
    std::optional<WordEditTarget> wordEdit_;
    bool extending_ = false;
    std::optional<std::pair<int, int>> selectionBeforeExtension_;  // start, length
    int fieldsOpened_ = 0;
    QObject guard_;  // the context of later steps, gone with the editor
};

}  // namespace auren
