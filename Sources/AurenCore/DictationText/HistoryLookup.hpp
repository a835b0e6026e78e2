#pragma once

#include <string_view>
#include <vector>

#include "AurenCore/Dictation/DictationRecord.hpp"

// The dictation a user names on the command line: "latest" (in any case), or
// at least the first 4 characters of its id (in any case; the hyphens count,
// so a prefix may run past the id's first group).
namespace auren::HistoryLookup {

// The named record. Spaces and tabs around the query are ignored; of records
// with the same latest date, the later in the list is the latest. Fails with
// AurenError::invalidInput when the history is empty (for "latest"), the
// query is too short, no id or several ids begin with it.
DictationRecord find(std::string_view query, const std::vector<DictationRecord>& records);

}  // namespace auren::HistoryLookup
