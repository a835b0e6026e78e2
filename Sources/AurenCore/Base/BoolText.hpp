#pragma once

namespace auren {

// "true" or "false", as descriptions and debug fields write a flag.
constexpr const char* boolText(bool value) noexcept { return value ? "true" : "false"; }

}  // namespace auren
