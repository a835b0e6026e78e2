#pragma once

#include <optional>

#include <QColor>

#include "AurenAppModel/MainWindow/MainStatus.hpp"
#include "AurenApp/MainWindow/Widgets/CardView.hpp"

class QLabel;

namespace auren {

// The sidebar's status card: a dot in the state's colour beside the title,
// the detail message wrapped beneath.
class StatusCardView : public CardView {
public:
    static constexpr int dotSize = 10;

    explicit StatusCardView(QWidget* parent = nullptr);
    ~StatusCardView() override;

    void setStatus(const MainStatus& status);
    const std::optional<MainStatus>& status() const noexcept { return status_; }

    // Ready green, working blue, off the palette's dimmed text colour.
    static QColor stateColor(MainStatus::State state, const QPalette& palette);

    QLabel* dot() const noexcept { return dot_; }
    QLabel* titleLabel() const noexcept { return title_; }
    QLabel* detailLabel() const noexcept { return detail_; }
    QColor dotColor() const noexcept { return dotColor_; }

private:
    QLabel* dot_;
    QLabel* title_;
    QLabel* detail_;
    QColor dotColor_;
    std::optional<MainStatus> status_;
};

}  // namespace auren
