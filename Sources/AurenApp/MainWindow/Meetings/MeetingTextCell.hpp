#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"

namespace auren {

class MeetingCellLabel;

// The plain text cell of the Meetings table's When and Description columns:
// one label, 4 pixels inside the cell at either side, centred vertically.
class MeetingTextCell final : public QWidget, public IdentifiedCell {
public:
    MeetingTextCell(const std::string& identifier, QWidget* parent);
    ~MeetingTextCell() override;
    MeetingTextCell(const MeetingTextCell&) = delete;
    MeetingTextCell& operator=(const MeetingTextCell&) = delete;

    // Shows `text`; the tool tip is `toolTip` when it is given and not
    // empty, else the text when that is not empty, else none; the accessible
    // name is the text. The cell itself.
    MeetingTextCell* showing(const std::string& text, const std::optional<std::string>& toolTip = std::nullopt);

    MeetingCellLabel* label() const noexcept { return label_; }

    void setEmphasized(bool emphasized) override;

private:
    MeetingCellLabel* label_;
};

}  // namespace auren
