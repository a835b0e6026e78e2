#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AurenDiarization/Engine/TrackSegmentation.hpp"

namespace auren::testsupport {

// A segmentation window from its start and one text per frame of '0'/'1'
// per local speaker ("10" = the first speaking alone).
inline TrackSegmentation::Window activityWindow(std::int64_t start, const std::vector<std::string>& rows) {
    TrackSegmentation::Window window;
    window.start = start;
    window.activity.frames = static_cast<std::int64_t>(rows.size());
    window.activity.width = rows.empty() ? 0 : static_cast<std::int64_t>(rows.front().size());
    for (const auto& row : rows) {
        for (const char value : row) window.activity.values.push_back(value == '1' ? 1.0f : 0.0f);
    }
    return window;
}

// One text per frame: the speakers active there as '0'/'1'.
inline std::vector<std::string> activityRows(const std::vector<std::vector<bool>>& active) {
    std::vector<std::string> rows(active.empty() ? 0 : active.front().size());
    for (std::size_t frame = 0; frame < rows.size(); ++frame) {
        for (const auto& speaker : active) rows[frame] += speaker[frame] ? '1' : '0';
    }
    return rows;
}

}  // namespace auren::testsupport
