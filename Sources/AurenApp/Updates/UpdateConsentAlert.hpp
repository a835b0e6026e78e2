#pragma once

#include <string>
#include <string_view>

namespace auren {

// The question whether the app may look for updates on its own: a modal
// alert with "Check Automatically" (the default button) and "Don't Check".
namespace UpdateConsentAlert {

inline constexpr std::string_view message = "Check for updates automatically?";
inline constexpr std::string_view checkTitle = "Check Automatically";
inline constexpr std::string_view dontCheckTitle = "Don't Check";

// The informative text, naming the feed's host.
std::string informativeText(std::string_view host);
// Runs the alert modally, in front; true when it ended with "Check
// Automatically".
bool ask(std::string_view host);

}  // namespace UpdateConsentAlert

}  // namespace auren
