#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/OpenReviews/ReviewLiveNames.hpp"
#include "AurenAppTests/Review/Window/ReviewWindowFixture.hpp"
#include "AurenMeeting/Workspace/People/ProfileTarget.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/LabelledSession.hpp"

namespace auren {
namespace ReviewLiveNamesTests {

using apptests::ReviewWindowRig;
using Operation = ReviewSession::Operation;

// A review of the fixture's meeting whose speakers were named while it
// recorded (`live`: speaker and name, saved as the live names are), with
// `later` saved from the app after them, and with a people store holding
// Grace (p1) when `people`.
struct LiveNamesRig : ReviewWindowRig {
    explicit LiveNamesRig(bool people, const std::vector<std::pair<std::string, std::string>>& live,
                          const std::vector<SpeakerEditAction>& later = {})
        : ReviewWindowRig(false) {
        if (people) meeting.remember({{"p1", "Grace"}});
        std::vector<SpeakerEdit> edits;
        for (const auto& [speaker, name] : live) {
            edits.push_back(testsupport::cliEdit("L" + std::to_string(edits.size() + 1),
                                                 {SpeakerEditAction::Rename{speaker, name}},
                                                 testsupport::labelledSessionMade));
            edits.back().source = "live";
        }
        for (const SpeakerEditAction& action : later) {
            edits.push_back(testsupport::cliEdit("A" + std::to_string(edits.size() + 1), action,
                                                 testsupport::labelledSessionMade));
            edits.back().source = "app";
        }
        SessionSpeakerStore::appendEdits(edits, meeting.meeting().session(), testsupport::testEnv());
        meeting.open(people);
        window = ReviewWindow::make("meeting-1", meeting.session, std::nullopt, services());
        settle();
    }

    std::vector<Operation::Link> links() const {
        std::vector<Operation::Link> made;
        for (const auto& operation : meeting.engine->ran) {
            if (const auto* link = std::get_if<Operation::Link>(&operation->kind)) made.push_back(*link);
        }
        return made;
    }
};

// Speakers named while the meeting recorded are named again as the
// sidebar's name field names them: a new person for a new name, the known
// person for a known one; a speaker renamed in a review since is left alone.
// Without a people store nothing runs.
TEST(ReviewLiveNames, SpeakersNamedWhileRecordingBecomePeopleAsTheSidebarsNamingMakesThem) {
    LiveNamesRig rig(true, {{"S1", "Dana Whitfield"}, {"S2", "Grace"}, {"S3", "Ola"}},
                     {{SpeakerEditAction::Rename{"S3", "Ola Nordmann"}}});
    ReviewLiveNames::nameAgain(*rig.window);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.links().size() >= 2; }));
    rig.settle();
    const std::vector<Operation::Link> links = rig.links();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].speakerID, "S1");
    EXPECT_EQ(links[0].target, ProfileTarget::newPerson("Dana Whitfield"));
    EXPECT_EQ(links[1].speakerID, "S2");
    EXPECT_EQ(links[1].target, ProfileTarget::existing("p1"));

    // The sidebar's name field makes the same link.
    LiveNamesRig typed(true, {});
    typed.window->sidebar()->onName("S1", "Dana Whitfield");
    ASSERT_TRUE(typed.pumpUntil([&] { return !typed.links().empty(); }));
    EXPECT_EQ(typed.links().front(), links[0]);

    LiveNamesRig withoutPeople(false, {{"S1", "Dana Whitfield"}});
    ReviewLiveNames::nameAgain(*withoutPeople.window);
    withoutPeople.settle();
    EXPECT_TRUE(withoutPeople.meeting.engine->ran.empty());
}

}  // namespace ReviewLiveNamesTests
}  // namespace auren
