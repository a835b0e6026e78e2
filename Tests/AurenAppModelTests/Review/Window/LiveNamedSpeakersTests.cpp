/*
 * Checks which speakers still carry a name given live and are not yet linked to a person. Each
 * case pairs a journal of speaker edits with the projection those edits lead to, and the function
 * under test reads both: the projection for the names shown, links and applied edits, the journal
 * for who made the latest edit. The projections are built by hand, so a case must keep its two
 * halves in step.
 */
#include "AurenAppModel/Review/Window/LiveNamedSpeakers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/LabelledSession.hpp"

namespace auren {
namespace LiveNamedSpeakersTests {

using Named = LiveNamedSpeakers::Named;

// Makes an edit through the shared helper and then replaces its source. The edits share one
// `labelledSessionMade` value, so a case tells earlier from later by journal order.
SpeakerEdit edit(std::string id, std::string source, SpeakerEditAction action) {
    SpeakerEdit made = testsupport::cliEdit(std::move(id), std::move(action), testsupport::labelledSessionMade);
    made.source = std::move(source);
    return made;
}

SpeakerEdit liveName(std::string id, std::string speaker, std::string name) {
    return edit(std::move(id), "live", {SpeakerEditAction::Rename{std::move(speaker), std::move(name)}});
}

// Speakers S1 and S2 as the projection shows them, with the names given and
// S2 linked when `linked`; every edit of the journal applied but those in
// `stale`.
SpeakerProjection projection(const std::vector<SpeakerEdit>& journal, std::optional<std::string> s1,
                             std::optional<std::string> s2, bool linked = false,
                             const std::vector<std::string>& stale = {},
                             std::vector<std::string> s1Members = {}) {
    SpeakerProjection made;
    made.runID = "R1";
    // The numbered fallback fills the name and label but leaves the explicit name unset, so a
    // speaker shown as "Speaker 1" still counts as unnamed.
    made.speakers.emplace_back(ProjectedSpeaker::Parts{.id = "S1", .ordinal = 1, .name = s1.value_or("Speaker 1"),
                                                       .label = s1.value_or("Speaker 1"), .explicitName = s1,
                                                       .memberIDs = s1Members.empty()
                                                                        ? std::nullopt
                                                                        : std::optional(std::move(s1Members))});
    made.speakers.emplace_back(ProjectedSpeaker::Parts{
        .id = "S2", .ordinal = 2, .name = s2.value_or("Speaker 2"), .label = s2.value_or("Speaker 2"),
        .explicitName = s2, .profileID = linked ? std::optional<std::string>("p1") : std::nullopt});
    for (const SpeakerEdit& entry : journal) {
        // A stale edit stays in the journal but is missing from the applied IDs, and that
        // difference is what marks it as no longer in force.
        if (std::find(stale.begin(), stale.end(), entry.id) == stale.end()) made.appliedEditIDs.push_back(entry.id);
    }
    return made;
}

TEST(LiveNamedSpeakers, ASpeakerQualifiesWhileTheLiveNameIsTheLastWordOnIt) {
    const SpeakerEdit dana = liveName("L1", "S1", "Dana");
    const SpeakerEdit ola = liveName("L2", "S2", "Ola");
    struct Case {
        std::string name;
        std::vector<SpeakerEdit> journal;
        SpeakerProjection shown;
        std::vector<Named> expected;
    };
    const std::vector<SpeakerEdit> both{dana, ola};
    const std::vector<SpeakerEdit> renamed{dana, ola, edit("A1", "app", {SpeakerEditAction::Rename{"S1", "Dana W."}})};
    // Undoing the link does not bring the live name back: S1 is still shown as Dana, but it was
    // edited after L1, so only S2 is expected.
    const std::vector<SpeakerEdit> linkedThenUndone{
        dana, ola, edit("A1", "app", {SpeakerEditAction::LinkProfile{"S1", "p9"}}),
        edit("A2", "app", {SpeakerEditAction::Revert{"A1"}})};
    // Rejecting a profile leaves the name as it was, yet it is a later decision about S1 and ends
    // its standing as a live name.
    const std::vector<SpeakerEdit> rejected{dana, edit("A1", "cli", {SpeakerEditAction::RejectProfile{"S1", "p9"}})};
    // The merge involves both speakers, so neither L1 nor L2 is the last edit on its speaker and
    // the result is empty.
    const std::vector<SpeakerEdit> merged{dana, ola, edit("A1", "app", {SpeakerEditAction::Merge{"S2", "S1"}})};
    const std::vector<SpeakerEdit> typed{edit("A1", "app", {SpeakerEditAction::Rename{"S1", "Dana"}})};
    // Here the order is turned round: the typed "Dee" comes first and the live "Dana" after it, so
    // S1 qualifies again.
    const std::vector<SpeakerEdit> typedThenLive{edit("A1", "app", {SpeakerEditAction::Rename{"S1", "Dee"}}), dana};
    // In the case of a name that no longer applies, L1 is in the journal but stale, so S1 drops
    // out and S2 stays. In the linked case both names hold, but S2 has a profile already.
    const std::vector<Case> cases = {
        {"two live names", both, projection(both, "Dana", "Ola"), {{"S1", "Dana"}, {"S2", "Ola"}}},
        {"one already a person", both, projection(both, "Dana", "Ola", true), {{"S1", "Dana"}}},
        {"renamed since", renamed, projection(renamed, "Dana W.", "Ola"), {{"S2", "Ola"}}},
        {"linked, then the link undone", linkedThenUndone, projection(linkedThenUndone, "Dana", "Ola", false, {"A1"}),
         {{"S2", "Ola"}}},
        {"told it is not someone", rejected, projection(rejected, "Dana", std::nullopt), {}},
        {"merged with another since", merged, projection(merged, "Dana", std::nullopt, false, {}, {"S1", "S2"}), {}},
        {"a name that no longer applies", both, projection(both, std::nullopt, "Ola", false, {"L1"}), {{"S2", "Ola"}}},
        {"named in a review, not live", typed, projection(typed, "Dana", std::nullopt), {}},
        {"a live name after a typed one", typedThenLive, projection(typedThenLive, "Dana", std::nullopt),
         {{"S1", "Dana"}}},
        {"nothing named", {}, projection({}, std::nullopt, std::nullopt), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiveNamedSpeakers::unlinked(c.shown, c.journal), c.expected);
    }
}

}  // namespace LiveNamedSpeakersTests
}  // namespace auren
