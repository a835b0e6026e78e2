/*
 * Asks ICU for the host's time zone and answers "UTC" for a null zone, an empty id or ICU's
 * "Etc/Unknown", so the result is never empty.
 */
#include "AurenAppModel/MeetingStart/MeetingStartZone.hpp"

#include <memory>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace auren::MeetingStartZone {

std::string host() {
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone) return "UTC";
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text.empty() || text == "Etc/Unknown" ? std::string("UTC") : text;
}

}  // namespace auren::MeetingStartZone
