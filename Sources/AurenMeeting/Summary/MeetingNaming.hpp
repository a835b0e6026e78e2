#pragma once

#include <string_view>

namespace auren::MeetingNaming {

// Whether a name, trimmed, is one the system gives meetings by itself:
// "Meeting", "Imported meeting", or "Meeting YYYY-MM-DD HH:MM".
bool isDefaultName(std::string_view name);

}  // namespace auren::MeetingNaming
