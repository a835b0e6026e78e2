#pragma once

#include <memory>
#include <string>

class QWidget;

namespace auren {

// The small window shown while a meeting recorded inside the app saves
// before the app quits: 360 × 90, titled "Murmel", a busy bar beside a
// wrapping text, centred and kept above other windows.
struct MeetingSavingWindow {
    static constexpr int width = 360;
    static constexpr int height = 90;

    // Shown, raised and activated; dropping the last holder closes it.
    static std::shared_ptr<QWidget> show(const std::string& text);
};

}  // namespace auren
