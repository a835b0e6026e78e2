#include "AurenDesktop/Selection/SelectedTextError.hpp"

namespace auren {

SelectedTextError SelectedTextError::noSelection(const std::optional<std::string>& app) {
    std::string text = "No selected text found";
    if (app) text += " in " + *app;
    text += ". Select some text, then press the shortcut again; some apps do not share their selection.";
    return SelectedTextError(Kind::noSelection, app, std::move(text));
}

SelectedTextError SelectedTextError::accessibilityNotGranted() {
    return SelectedTextError(Kind::accessibilityNotGranted, std::nullopt,
                             "Reading the selection aloud needs an X11 session; Murmel cannot read the selection "
                             "here.");
}

SelectedTextError SelectedTextError::secureInput() {
    return SelectedTextError(Kind::secureInput, std::nullopt,
                             "A password field or secure input is active, so the selection is not read.");
}

}  // namespace auren
