/*
 * Checks for which meeting NamingOfferPolicy::offer proposes naming the speakers, and how pruned
 * tidies the stored dismissals. Rows are built by their age relative to a fixed time, and an offer
 * is reduced to its id for comparison. Dismissals map a meeting id to the run they were made for,
 * so a new run can bring the offer back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Speakers/NamingOfferPolicy.hpp"

namespace auren {
namespace NamingOfferPolicyTests {

const Date now = dateFromUnixSeconds(1'800'000'000);

// A recorded meeting whose labels from run `runID` became ready `hoursAgo`
// hours before `now`, unedited, with no recorder on it.
SessionSummary ready(std::string id, double hoursAgo, std::optional<std::string> runID = "run-1") {
    SessionSummary row;
    row.id = std::move(id);
    row.origin = MeetingOrigin::recorded;
    row.liveness = RecorderLiveness::exited;
    row.runID = std::move(runID);
    // Hours as a double allow fractions such as 168.001. The cast to nanoseconds must be explicit,
    // because chrono does not convert a floating-point duration to an integer one implicitly.
    const std::chrono::duration<double, std::ratio<3600>> age(hoursAgo);
    row.labelsReadyAt = now - std::chrono::duration_cast<std::chrono::nanoseconds>(age);
    return row;
}

// Turns "no offer" into std::nullopt, so a case can state either outcome as one optional id.
std::optional<std::string> offeredID(const std::vector<SessionSummary>& rows,
                                     const std::map<std::string, std::string>& dismissed = {}) {
    const auto offered = NamingOfferPolicy::offer(rows, dismissed, now);
    if (!offered) return std::nullopt;
    return offered->id;
}

TEST(NamingOfferPolicy, OffersOnlyAmongTheMeetingsLabelledLast) {
    // The variants share the id "new" and an age of one hour, so each is more recent than "old" at
    // three hours. What happens to "old" then shows whether the variant was skipped or blocked the
    // offer.
    SessionSummary edited = ready("new", 1);
    edited.hasSpeakerEdits = true;
    SessionSummary imported = ready("new", 1);
    imported.origin = MeetingOrigin::imported;
    SessionSummary capturing = ready("new", 1);
    capturing.liveness = RecorderLiveness::capturing;
    SessionSummary dead = ready("new", 1);
    dead.liveness = RecorderLiveness::dead;
    SessionSummary notReady = ready("new", 1);
    notReady.labelsReadyAt.reset();
    SessionSummary withoutRun = ready("new", 1, std::nullopt);
    const double week = 168;
    struct Case {
        std::string name;
        std::vector<SessionSummary> rows;
        std::map<std::string, std::string> dismissed;
        std::optional<std::string> offered;
    };
    // Imported and capturing rows are skipped before the latest is sought, so "old" moves up. An
    // edited or dismissed latest row stays the latest and blocks the offer; an older meeting is
    // not offered instead. On equal times the smaller id wins. A dismissal counts only while its
    // run equals the row's run, and a row with neither run nor dismissal gets no offer. The week
    // is inclusive: 168 hours pass, while 0.001 more, 3.6 seconds, is too old.
    const std::vector<Case> cases{
        {"equal latest time", {ready("m2", 1), ready("m1", 1), ready("m0", 3)}, {}, "m1"},
        {"the newest edited: nothing", {edited, ready("old", 3)}, {}, std::nullopt},
        {"the newest dismissed for its run: nothing",
         {ready("new", 1), ready("old", 3)},
         {{"new", "run-1"}},
         std::nullopt},
        {"dismissed for an earlier run", {ready("new", 1)}, {{"new", "run-0"}}, "new"},
        {"dismissed for a run, none now", {withoutRun}, {{"new", "run-1"}}, "new"},
        {"no run, nothing dismissed", {withoutRun}, {}, std::nullopt},
        {"another meeting's dismissal", {ready("new", 1)}, {{"old", "run-1"}}, "new"},
        {"exactly a week old", {ready("m1", week)}, {}, "m1"},
        {"older than a week", {ready("m1", week + 0.001)}, {}, std::nullopt},
        {"an imported newest leaves the older", {imported, ready("old", 3)}, {}, "old"},
        {"a captured newest leaves the older", {capturing, ready("old", 3)}, {}, "old"},
        {"a dead recorder", {dead}, {}, "new"},
        {"labels not ready", {notReady}, {}, std::nullopt},
        {"no rows", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(offeredID(c.rows, c.dismissed), c.offered) << c.name;
}

TEST(NamingOfferPolicy, PrunesTheDismissalsOfMeetingsNoLongerListed) {
    const std::map<std::string, std::string> dismissed{{"gone", "run-1"}, {"kept", "run-2"}};
    // An empty list of rows keeps every dismissal instead of dropping them all.
    EXPECT_EQ(NamingOfferPolicy::pruned(dismissed, {}), dismissed);
    // "gone" has no row and is removed; "other" has a row but no dismissal, and none is invented
    // for it.
    EXPECT_EQ(NamingOfferPolicy::pruned(dismissed, {ready("kept", 1), ready("other", 2)}),
              (std::map<std::string, std::string>{{"kept", "run-2"}}));
}

}  // namespace NamingOfferPolicyTests
}  // namespace auren
