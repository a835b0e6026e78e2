/*
 * Checks the speaker editor's rules on values built in memory, without opening a session or a
 * people store. Names are cleaned, saved actions are compared with the asked ones, refusals are
 * turned into messages, and hand-made projections from before and after a revert are compared.
 * Most checks are tables whose rows hold the whole input and the expected result, so a new rule
 * usually needs just a new row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenSpeakers/Edits/StaleReason.hpp"

namespace auren {
namespace SpeakerEditorTests {

TEST(SpeakerEditor, CleanNameJoinsSeparatorRunsIntoOneSpace) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> cleaned;
    };
    // Leading and trailing separators are dropped and each inner run becomes one space, so the
    // space, tab, newline and space between Ada and Lovelace count as one. A name with nothing
    // left becomes absent, not empty. The zero-width space U+200B is not a separator and stays in
    // the name.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n\r\n ", std::nullopt},
        {"\x01\x7F", std::nullopt},                        // control characters
        {"  Ada \t\n Lovelace\n", "Ada Lovelace"},
        {"Ada\x1F\u00A0\u2028Byron", "Ada Byron"},         // a control, a no-break space, a line separator
        {"\u00E9mile DE LA\u200BTOUR", "\u00E9mile DE LA\u200BTOUR"},  // no folding, no normalising
        {"Zo\u00EB", "Zo\u00EB"},
        {"  Ann\t\n  Lee \n", "Ann Lee"},
        {" \t\n", std::nullopt},
        {"aNNa", "aNNa"},                                 // no case folding
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cleanName(c.name), c.cleaned) << c.name.value_or("(absent)");
    }
}


using A = SpeakerEditAction;

SpeakerEditAction renameTo(std::string speaker, std::string name) { return {A::Rename{std::move(speaker), name}}; }

TEST(SpeakerEditor, SavedAsAskedAllowsOnlyFannedOutKindsAfterTheAskedActions) {
    const SpeakerEditAction renameA = renameTo("A", "Ann");
    const SpeakerEditAction renameB = renameTo("B", "Ann");
    const SpeakerEditAction reassign{A::ReassignTurns{{"T1"}, std::string("B")}};
    struct Case {
        std::vector<SpeakerEditAction> saved;
        std::vector<SpeakerEditAction> asked;
        bool expected;
    };
    // A save may add actions for other members of a joined group, so the saved list can be longer
    // than the asked one. The asked actions must form its start, in order, and what follows is
    // judged by kind alone: the third row passes with a merge, a link and a rejection after a
    // rename.
    const std::vector<Case> cases{
        {{renameA}, {renameA}, true},
        {{renameA, renameB}, {renameA}, true},
        {{renameA, {A::Merge{"C", "A"}}, {A::LinkProfile{"B", "P"}}, {A::RejectProfile{"B", "Q"}}}, {renameA}, true},
        {{renameA, reassign}, {renameA}, false},
        {{renameB, renameA}, {renameA}, false},  // the asked actions come first
        {{renameA}, {renameA, renameB}, false},  // shorter than asked
        {{}, {}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(SpeakerEditor::saved(cases[i].saved, cases[i].asked), cases[i].expected) << "case " << i;
    }
    // The kinds that fan out act on whole speakers. Those that work on turns, or on one earlier
    // edit as a revert does, must never appear as extras.
    const std::vector<std::pair<SpeakerEditAction, bool>> kinds{
        {renameA, true},
        {{A::LinkProfile{"A", "P"}}, true},
        {{A::RejectProfile{"A", "P"}}, true},
        {{A::Merge{"A", "B"}}, true},
        {reassign, false},
        {{A::SplitTurn{"T1", WordRef{"seg", 1}}}, false},
        {{A::NewSpeaker{"user:X", std::nullopt, {"T1"}}}, false},
        {{A::ExcludeFromEnrollment{{"T1"}}}, false},
        {{A::Revert{"E1"}}, false},
    };
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(SpeakerEditor::isFannedOut(kinds[i].first), kinds[i].second) << "kind " << i;
    }
}

TEST(SpeakerEditor, RefusalNamesWhatIsMissingOrGivesTheReason) {
    SpeakerProjection projection;  // no speakers, no turns
    struct Case {
        SpeakerEditAction action;
        std::string reason;
        std::string message;
    };
    const std::string ending = " in this meeting's speaker labels; name one that is listed.";
    // The reason decides which ids are looked up: speakers for a missing speaker, turns for a
    // missing turn, each listed once in the order given. The split names no speaker, so it falls
    // back to the general text although T1 is unknown too. The last row does the same for S1,
    // because its reason is not about something missing.
    const std::vector<Case> cases{
        {{A::Merge{"S2", "S2"}}, StaleReason::speakerNotFound, "There is no speaker S2" + ending},
        {{A::Merge{"S2", "S3"}}, StaleReason::speakerNotFound, "There is no speaker S2, S3" + ending},
        {{A::NewSpeaker{"user:X", std::nullopt, {"T2", "T1", "T2"}}}, StaleReason::turnNotFound,
         "There is no turn T2, T1" + ending},
        {{A::SplitTurn{"T1", WordRef{"seg", 1}}}, StaleReason::speakerNotFound,  // nothing named is missing
         "This speaker change cannot be made: speaker not found."},
        {{A::Revert{"E7"}}, StaleReason::alreadyReverted, "Cannot undo edit E7: already reverted."},
        {renameTo("S1", "Ann"), StaleReason::changedSinceEdit,
         "This speaker change cannot be made: changed since the edit was made."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerEditor::refusal(c.action, c.reason, projection), AurenError::invalidInput(c.message));
    }
}

TEST(SpeakerEditor, ARevertTakesOutOnlyItsTargetWhenNoOtherOutcomeMoves) {
    // E1 to E3 apply and E0 is stale. Taking out E2 should leave E1 and E3 applied and E0 stale,
    // which is the exact outcome; the other two each move one further edit, E0 back to applied or
    // E3 to stale.
    SpeakerProjection before;
    before.appliedEditIDs = {"E1", "E2", "E3"};
    before.staleEdits = {{"E0", "changed since the edit was made"}};
    SpeakerProjection exact = before;
    exact.appliedEditIDs = {"E1", "E3"};
    SpeakerProjection revived = exact;
    revived.appliedEditIDs = {"E0", "E1", "E3"};
    revived.staleEdits = {};
    SpeakerProjection staled = exact;
    staled.appliedEditIDs = {"E1"};
    staled.staleEdits.push_back({"E3", "changed since the edit was made"});
    EXPECT_TRUE(SpeakerEditor::revertTakesOutOnly("E2", before, exact));
    EXPECT_FALSE(SpeakerEditor::revertTakesOutOnly("E2", before, revived));
    EXPECT_FALSE(SpeakerEditor::revertTakesOutOnly("E2", before, staled));
    EXPECT_FALSE(SpeakerEditor::revertTakesOutOnly("E2", before, before));  // the target still applies

    using S = SpeakerEditor::EditStatus;
    SpeakerProjection outcomes = before;
    outcomes.revertedEditIDs = {"E4"};
    // E1 is now in both the applied and the stale list, which shows the order of precedence. E9 is
    // in no list and must come out as absent.
    outcomes.staleEdits.push_back({"E1", "changed since the edit was made"});  // applied wins
    for (const auto& [id, status] : std::vector<std::pair<std::string, S>>{
             {"E1", S::applied}, {"E4", S::reverted}, {"E0", S::stale}, {"E9", S::absent}}) {
        EXPECT_EQ(SpeakerEditor::status(id, outcomes), status) << id;
    }
}

}  // namespace SpeakerEditorTests
}  // namespace auren
