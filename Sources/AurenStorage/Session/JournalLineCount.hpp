#pragma once

#include <cstdint>
#include <string_view>

namespace auren {

// How many lines of a session's journal are skipped as unreadable, counted
// exactly as RecoveryInspection::decodeEvents counts them, without keeping
// the events: a line the recorder wrote is checked as it is read (an event
// with a whole sequence number, a date, a kind and a table of texts), and
// only a line the check cannot vouch for is decoded the strict way. For
// readers that show the count and nothing of the events (the session list).
namespace JournalLineCount {

std::int64_t unreadableLines(std::string_view bytes);

}  // namespace JournalLineCount

}  // namespace auren
