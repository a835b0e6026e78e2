#pragma once

#include <string_view>

namespace auren::AppIdentity {

// The app's own desktop id, the constant that stands for its bundle
// identifier: there is no bundle whose identifier could differ from it.
inline constexpr std::string_view bundleIdentifier = "ca.tavaro.auren.app";

// The executable's name, beside the `murmel` tool.
inline constexpr std::string_view executableName = "Murmel";

}  // namespace auren::AppIdentity
