#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"

class QProgressBar;

namespace auren {

class MeetingCellLabel;

// How far the processing of a stopped meeting has come: a small bar and a
// caption beside it, compact in a meeting row (the percentage only) and full
// in the header bars of the one-meeting view and of an embedded review (the
// work's title and the percentage). Without a known fraction the bar is
// Qt's busy bar (range 0 to 0). It holds no timer and reads nothing: it
// changes only when its owner calls `show`. Starts hidden.
class MeetingProgressView final : public QWidget {
public:
    // The bar's steps from empty to full.
    static constexpr int barSteps = 1000;
    static constexpr int compactBarWidth = 60;
    static constexpr int fullBarWidth = 100;

    explicit MeetingProgressView(bool compact, QWidget* parent = nullptr);
    ~MeetingProgressView() override;
    MeetingProgressView(const MeetingProgressView&) = delete;
    MeetingProgressView& operator=(const MeetingProgressView&) = delete;

    // With progress: shows the view, the bar at the fraction (busy without
    // one), the caption and the tool tip, which is also the bar's accessible
    // name ("<title>: 42%" or "<title>: in progress"). Without: stops the
    // busy bar and hides the view; the caption keeps its text.
    void show(const std::optional<PostProcessingProgress>& progress);

    bool compact() const noexcept { return compact_; }
    QProgressBar* indicator() const noexcept { return indicator_; }
    MeetingCellLabel* caption() const noexcept { return caption_; }
    // Whether the bar is the busy one (it animates while shown).
    bool animating() const;

private:
    QProgressBar* indicator_;
    MeetingCellLabel* caption_;
    bool compact_;
};

}  // namespace auren
