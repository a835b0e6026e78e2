#pragma once

#include <QComboBox>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QFocusEvent;
class QKeyEvent;

namespace auren {

// The name field of a speakers sidebar row: an editable combo box over the
// people's names whose completer completes a typed beginning of a name in
// place. It commits only on Return (or keypad Enter) and when an entry of
// its list is chosen: a gesture that does several of these commits once, on
// the next turn of the event loop, with the field's text and chosen entry as
// they are then. Leaving the field commits nothing (the combo box's own
// match of the text on leaving is ignored). Main thread only.
class SpeakerNameField : public QComboBox {
public:
    static constexpr int maximumListedPeople = 10;

    explicit SpeakerNameField(QWidget* parent = nullptr);

    // A commit: Return or a chosen entry.
    std::function<void(SpeakerNameField&)> onEntered;
    // The first change typed since the field took the focus.
    std::function<void(SpeakerNameField&)> onBeganEditing;
    // The focus left the field for another widget of its window (its own
    // lists popping up and the window going to the back do not count).
    std::function<void(SpeakerNameField&)> onEndedEditing;

    // Replaces the entries with these names, none chosen, then shows `text`
    // with `placeholder` behind an empty field.
    void fill(const std::vector<std::string>& names, const std::string& text, const std::string& placeholder);
    QString text() const;
    // The chosen entry; -1 for none.
    int chosenEntry() const { return currentIndex(); }
    // Whether the field (or its line editor) has its window's focus.
    bool isActive() const;
    // Ends the editing when the window's focus moved elsewhere without the
    // field being told (while its list had the window's place).
    void noteFocusMoved();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void enterSoon();

    bool entering_ = false;  // a commit waits for the next turn of the loop
    bool leaving_ = false;   // the focus is leaving: matches made now are no choice
    bool filling_ = false;   // `fill` replaces the entries
    bool inEditing_ = false; // from the focus coming (or a change typed) to its leaving
    bool typed_ = false;     // a change was typed since the editing began
};

}  // namespace auren
