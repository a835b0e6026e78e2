#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPaintEvent;

namespace auren {

class HelpPopoverButton;

// The strip under the review's toolbar while word editing is on: what to
// do, or the word field's latest message in orange, and the editing keys
// behind a help button.
class EditModeBanner : public QWidget {
public:
    static constexpr const char* defaultText =
        "Editing \u2014 click a word to change it. Return saves, Esc cancels.";
    static constexpr const char* keysHelp =
        "Shift-click or drag for more words of the same turn. Return saves, Alt+Return saves and adds it to the "
        "word list, Tab saves and edits the next word, Esc cancels. Return at the start of a word (\u2190 first) "
        "splits the turn before it; at its end (\u2192 first), after it. Space still plays and pauses.";

    explicit EditModeBanner(QWidget* parent = nullptr);

    // The message in orange, or the default text without one.
    void show(const std::optional<std::string>& message);
    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
    HelpPopoverButton* helpButton_;
};

}  // namespace auren
