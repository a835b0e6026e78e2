#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The meeting list's selection, over the table as the list shows it: one
// entry per row in display order, a session id for a meeting row and
// nothing for a group heading. Rows count from 0. Pure.
namespace MeetingSelection {

using Rows = std::vector<std::optional<std::string>>;

// The proposed rows that exist and are meeting rows.
std::set<int> selectable(const std::set<int>& proposed, const Rows& rows);

// The session ids of the given meeting rows, in row order.
std::vector<std::string> ids(const std::set<int>& at, const Rows& rows);

// The meeting rows whose id is one of `of`.
std::set<int> indexes(const std::set<std::string>& of, const Rows& rows);

// The rows a context menu opened on row `clicked` acts on: the selected
// meeting rows when the clicked meeting row is one of them, else the clicked
// row alone; nothing for a group row or a click outside every row.
std::set<int> menuTargets(int clicked, const std::set<int>& selected, const Rows& rows);

// The meeting to select once the `removed` meetings left the list: of the
// ids `previous` showed, the first one after the first removed one that is
// still in `remaining`, else the nearest such one before it; nothing when
// nothing of `previous` was removed.
std::optional<std::string> successor(const std::set<std::string>& removed, const std::vector<std::string>& previous,
                                     const std::set<std::string>& remaining);

// "<title> · <duration> · <size>" for one selected meeting, the duration
// only for a second or more of kept audio.
std::string summary(const SessionSummary& meeting);

// "<n> meetings selected · <total duration> · <total size>".
std::string summary(const std::vector<SessionSummary>& meetings);

}  // namespace MeetingSelection

}  // namespace auren
