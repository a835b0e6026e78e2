/*
 * Decides by exclusion, so even an empty code counts as the user's.
 */
#include "AurenCore/Session/MeetingNameSource.hpp"

namespace auren {

bool MeetingNameSource::isUser() const noexcept { return rawValue != "default" && rawValue != "generated"; }

}  // namespace auren
