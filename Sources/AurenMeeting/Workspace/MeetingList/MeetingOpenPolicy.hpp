#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// Where opening a meeting of the list leads, its open menu, and the list's
// order around the meeting being recorded. Pure.
namespace MeetingOpenPolicy {

enum class Target {
    live,        // the live meeting view
    review,      // the Review window
    transcript,  // the exported transcript file
    none,        // nothing to open
};

constexpr std::array<EnumCase<Target>, 4> enumCases(Target) {
    return {{{Target::live, "live"},
             {Target::review, "review"},
             {Target::transcript, "transcript"},
             {Target::none, "none"}}};
}

// One entry of a meeting's open menu.
struct MenuItem {
    enum class Action { open, review, transcriptFile };

    Action action = Action::open;
    std::string title;
    bool isEnabled = false;

    bool operator==(const MenuItem&) const = default;
};

// The meeting has speaker labels, is neither held by the app nor recorded,
// saved or labelled, and no background job works on it.
bool canReview(const SessionSummary& summary, bool inUse);

// Opening a row always shows the live meeting view, which shows a finished
// meeting too.
Target target(const SessionSummary& summary, const std::optional<std::string>& liveSessionID, bool inUse,
              bool hasExport);

// Where a finished meeting leads: Review when it can be reviewed, else its
// exported transcript, else nowhere.
Target finishedTarget(const SessionSummary& summary, bool inUse, bool hasExport);

// Always the one enabled item "Open".
std::vector<MenuItem> menuItems(const SessionSummary& summary, const std::optional<std::string>& liveSessionID,
                                bool inUse, bool hasExport);

// "Open" for every target but `none`, which has no title.
std::optional<std::string> openTitle(Target target);

// The row belongs to the meeting being recorded: its id is the live
// session's, or it records.
bool isLive(const SessionSummary& summary, const std::optional<std::string>& liveSessionID);

// The live rows first, then the others, each in their given order.
std::vector<SessionSummary> ordered(const std::vector<SessionSummary>& summaries,
                                    const std::optional<std::string>& liveSessionID);

// The live view already shows the session that is to be opened.
bool keepsLiveView(const std::optional<std::string>& showing, const std::string& goingTo);

}  // namespace MeetingOpenPolicy

}  // namespace auren
