#pragma once

#include <memory>

#include "AurenAppModel/Shell/AppearanceChoice.hpp"

namespace auren {

// The application's look for an appearance choice. The desktop's toolkit
// offers no colour-scheme switch, so "light" and "dark" set Qt's Fusion style
// with a light or a dark palette; "system" gives back the style and palette
// the application had before the first change. Used on the GUI thread, with
// a QApplication running.
class AppAppearance {
public:
    AppAppearance();
    ~AppAppearance();
    AppAppearance(const AppAppearance&) = delete;
    AppAppearance& operator=(const AppAppearance&) = delete;

    // Applies `choice` to the whole application; nothing when it is already
    // the one applied.
    void apply(AppearanceChoice choice);
    // The choice applied last; `system` before any.
    AppearanceChoice applied() const noexcept { return applied_; }

private:
    struct Platform;

    std::unique_ptr<Platform> platform_;
    AppearanceChoice applied_ = AppearanceChoice::system;
};

}  // namespace auren
