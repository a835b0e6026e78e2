#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "AurenDesktop/Insertion/DesktopAccess.hpp"

namespace auren {

// The text selected in another application: the PRIMARY selection as
// UTF8_STRING, trimmed of white space and line breaks, with the frontmost
// application's name.
struct SelectedText {
    std::string text;
    // WM_CLASS of the active window; none when it names nothing.
    std::optional<std::string> app;

    // Throws SelectedTextError: secureInput while another client holds a
    // keyboard grab, accessibilityNotGranted without a display, noSelection
    // when PRIMARY has no owner, cannot be read or is empty once trimmed.
    static SelectedText read(const DesktopAccess& access);

    // `text` without white space and line breaks at either end.
    static std::string trimmed(std::string_view text);
};

}  // namespace auren
