#pragma once

#include <QDialog>

#include <cstddef>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace auren {

// The window-modal sheet that names the speaker a few turns are given to:
// the message, a hint that the name may wait, an optional name field that
// has the focus, Create (the default) and Cancel. The name is read as typed
// by its owner once it was accepted. Main thread only.
class NewSpeakerSheet final : public QDialog {
public:
    static constexpr const char* informativeText =
        "Give the new speaker a name, or leave it empty to name them later.";
    static constexpr const char* placeholder = "Name (optional)";
    static constexpr int fieldWidth = 260;
    static constexpr int fieldHeight = 24;

    // For `turns` turns (at least one).
    NewSpeakerSheet(std::size_t turns, QWidget* parent);

    // "New speaker for this turn", or "New speaker for <N> turns".
    static std::string message(std::size_t turns);

    QLabel* messageLabel() const { return message_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The field's text as typed.
    std::string name() const;

private:
    QLabel* message_;
    QLineEdit* name_;
    QPushButton* create_;
    QPushButton* cancel_;
};

}  // namespace auren
