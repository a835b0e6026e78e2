#pragma once

#include <QDialog>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace auren {

// The sheet where the user chooses at which word of one row a new speaker
// starts: the row's words as read-only text joined by single spaces, the
// caret choosing the word (the first word whose range ends after it; never
// the row's first word), a hint saying where the second part starts, and
// Split (the default button, enabled only once a word is chosen), Play from
// Here and Cancel (also Escape). It changes nothing itself: its owner opens
// it window-modal with `open()` and reads `splitIndex()` once it is accepted.
// Main thread only.
class SplitSheet : public QDialog {
public:
    struct Content {
        std::vector<ReviewWord> words;  // the row's words, turn by turn
        // The positions in `words` where a turn other than the row's first
        // begins.
        std::set<std::size_t> turnStarts;
        std::function<void(double)> onPlay;  // play from a time in seconds
    };

    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 300;

    explicit SplitSheet(Content content, QWidget* parent = nullptr);

    // The position in the words of the second part's first word; none while
    // no valid place is chosen.
    std::optional<std::size_t> splitIndex() const { return splitIndex_; }
    // Where each word stands in the shown text, in UTF-16 units.
    const std::vector<UTF16Range>& ranges() const { return ranges_; }
    QPlainTextEdit* textView() const { return text_; }
    QLabel* hint() const { return hint_; }
    QPushButton* splitButton() const { return splitButton_; }
    QPushButton* playButton() const { return playButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The button actions.
    void split();
    void play();
    void cancel();

private:
    // The word the caret chooses: the first whose range ends after it.
    std::optional<std::size_t> wordAtCaret() const;
    void choose();

    Content content_;
    std::vector<UTF16Range> ranges_;
    QPlainTextEdit* text_;
    QLabel* hint_;
    QPushButton* splitButton_;
    QPushButton* playButton_;
    QPushButton* cancelButton_;
    std::optional<std::size_t> splitIndex_;
};

}  // namespace auren
