#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The recent meeting whose speakers the app offers to name, and the record
// of offers the user dismissed (session id to the run id the offer was for).
// Pure: reads only the rows and the values given.
namespace NamingOfferPolicy {

// How long after its labels became ready a meeting is still offered; an age
// of exactly this much counts.
inline constexpr std::chrono::seconds recentWindow{604'800};

// Among recent recorded meetings no recorder holds, only those whose labels
// became ready last can be offered: unedited, and not dismissed for their
// current run; the smaller id of those. Nothing otherwise, also when the
// latest one was edited or dismissed (no older meeting takes its place).
std::optional<SessionSummary> offer(const std::vector<SessionSummary>& rows,
                                    const std::map<std::string, std::string>& dismissed, Date now);

// `dismissed` without the meetings no longer listed; unchanged for an empty
// list (a list not read yet forgets nothing).
std::map<std::string, std::string> pruned(const std::map<std::string, std::string>& dismissed,
                                          const std::vector<SessionSummary>& listed);

}  // namespace NamingOfferPolicy

}  // namespace auren
