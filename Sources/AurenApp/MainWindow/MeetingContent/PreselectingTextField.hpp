#pragma once

#include <optional>

#include <QLineEdit>

#include "AurenAppModel/MainWindow/MeetingContent/LiveTextRange.hpp"

namespace auren {

// A one-line field that, when it takes the keyboard focus, selects
// `initialSelection` of its text (when the text is long enough) instead of
// what the focus would select; so a correction opens with the chosen words
// of the phrase selected, ready to be typed over.
class PreselectingTextField final : public QLineEdit {
public:
    explicit PreselectingTextField(const QString& text, QWidget* parent = nullptr) : QLineEdit(text, parent) {}

    std::optional<LiveTextRange> initialSelection;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

}  // namespace auren
