#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"

class QHBoxLayout;

namespace auren {

class MeetingBadgeView;
class MeetingProgressView;

// The strip at the end of a meeting row's title line: its badges in order,
// then, while the meeting is processed, its compact progress view. Spacing
// 6; it keeps its width before the title gives up any.
class MeetingRowIndicators final : public QWidget {
public:
    explicit MeetingRowIndicators(QWidget* parent = nullptr);
    ~MeetingRowIndicators() override;
    MeetingRowIndicators(const MeetingRowIndicators&) = delete;
    MeetingRowIndicators& operator=(const MeetingRowIndicators&) = delete;

    // Removes every view from the strip: the badges are deleted, the
    // progress view is only taken out.
    void clear();
    // Appends a badge.
    void append(MeetingBadgeView* badge);
    // Shows the progress in the progress view and, with progress, appends
    // that view to the strip.
    void showProgress(const std::optional<PostProcessingProgress>& progress);

    MeetingProgressView* progress() const noexcept { return progress_; }
    // The views in the strip, in order.
    std::vector<QWidget*> arranged() const;
    std::vector<MeetingBadgeView*> badges() const;

private:
    QHBoxLayout* layout_;
    MeetingProgressView* progress_;
};

}  // namespace auren
