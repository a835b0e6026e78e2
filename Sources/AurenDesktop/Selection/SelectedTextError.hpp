#pragma once

#include <exception>
#include <optional>
#include <string>

namespace auren {

// Why no selected text could be read: nothing selected (in the named
// application when known), no X display to read it from, or a keyboard
// grab (a password prompt, a screen locker) is active.
class SelectedTextError : public std::exception {
public:
    enum class Kind { noSelection, accessibilityNotGranted, secureInput };

    static SelectedTextError noSelection(const std::optional<std::string>& app);
    static SelectedTextError accessibilityNotGranted();
    static SelectedTextError secureInput();

    Kind kind() const noexcept { return kind_; }
    const std::optional<std::string>& app() const noexcept { return app_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    SelectedTextError(Kind kind, std::optional<std::string> app, std::string description)
        : kind_(kind), app_(std::move(app)), description_(std::move(description)) {}

    Kind kind_;
    std::optional<std::string> app_;
    std::string description_;
};

}  // namespace auren
