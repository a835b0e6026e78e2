#pragma once

#include <string>

namespace auren::MeetingStartZone {

// The IANA zone of the host, as ICU detects it; "UTC" when it has none.
std::string host();

}  // namespace auren::MeetingStartZone
