/*
 * Saves batches of speaker edits through a real session folder and checks both the value the save
 * returns and what the journal then holds. The usual path is to load a view, let another writer
 * change the session where the case needs it, and then save with that view. The order matters,
 * since the gap between what the view saw and what is stored now decides whether the save is
 * accepted. Refused saves are also checked for side effects, by comparing the journal's bytes from
 * before and after or by checking that no journal exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "SpeakerEditorFixtures.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WallClockEnv.hpp"

namespace auren {
namespace SpeakerEditorSaveTests {

namespace fs = std::filesystem;
using A = SpeakerEditAction;
using testsupport::EditorSession;
using testsupport::errorOf;
using testsupport::PeopleFolder;
using testsupport::readFile;

const Date made = testsupport::editorMade;
const std::string stale = "Speaker labels changed since this view was loaded; reload.";

// An absent name stands for dropping the speaker's name; a save given only blanks is expected to
// store that same action.
SpeakerEditAction rename(std::string speaker, std::optional<std::string> name) {
    return {A::Rename{std::move(speaker), std::move(name)}};
}
SpeakerEditAction revert(std::string editID) { return {A::Revert{std::move(editID)}}; }

// Runs `body` and returns the message of the StaleSpeakerView it throws.
std::optional<std::string> staleRefusal(const std::function<void()>& body) {
    // Only the stale-view error is caught, so a refusal for another reason escapes and fails the
    // test instead of passing as staleness.
    try {
        body();
    } catch (const StaleSpeakerView& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        return error.message();
    }
    // Reached when the body throws nothing: the empty optional never equals the expected message,
    // so the caller's comparison fails.
    return std::nullopt;
}

TEST(SpeakerEditorSave, SourceMustNotBeBlankAndABatchMustHaveAnAction) {
    EXPECT_EQ(errorOf([] { SpeakerEditor::requireActions({}); }),
              AurenError::invalidInput("There is no speaker change to save."));
    EditorSession s;
    const auto view = s.view();
    // One view serves all the blank sources because none of these saves writes anything that could
    // make it stale.
    for (const std::string source : {"", "  ", " \t\r\n"}) {
        EXPECT_EQ(errorOf([&] { s.save({rename("S1", "Ann")}, view, false, {.env = testsupport::testEnv()}, source); }),
                  AurenError::invalidInput("A speaker edit needs a source (app or cli)."))
            << "'" << source << "'";
    }
    EXPECT_FALSE(fs::exists(s.journal()));
    // The view is reloaded in each round, since every save renames S1 and a view from the round
    // before would be refused. "live" passes although the error text lists only app and cli: a
    // source has to be non-blank, not one of those two.
    for (const std::string source : {"app", "cli", "live"}) {
        const auto saved = s.save({rename("S1", "Ann " + source)}, s.view(), false, {.env = testsupport::testEnv()},
                                  source);
        ASSERT_TRUE(saved);
        EXPECT_EQ(s.edits().back().source, source);
    }
    ASSERT_TRUE(s.save({rename("S2", " \t ")}, s.view()));  // a name that cleans to nothing drops the name
    EXPECT_EQ(s.edits().back().action, rename("S2", std::nullopt));
}

TEST(SpeakerEditorSave, ASecondViewIsValidatedAgainstTheLabelsTheFirstSaved) {
    EditorSession s;
    // Both views are loaded before anything is saved, like two windows open on the same labels.
    const auto first = s.view();
    const auto second = s.view();
    const auto saved = s.save({rename("S1", "Ann")}, first);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->edits.size(), 1U);
    const SpeakerEdit& edit = saved->edits[0];
    EXPECT_EQ(edit.schemaVersion, 1);
    EXPECT_EQ(edit.baseRunID, "run-1");
    EXPECT_EQ(edit.source, "app");
    // The expected fingerprint describes what the action touches as it stood before the save, so
    // it is taken from the view that was passed in, not from the result.
    EXPECT_EQ(edit.expected, first.fingerprint(rename("S1", "Ann")));
    EXPECT_TRUE(edit.expected && edit.expected->starts_with("fp1:"));
    // A missing batch id becomes an empty string here, so it fails on its size instead of
    // throwing.
    EXPECT_EQ(edit.batchID.value_or("").size(), 36U);
    EXPECT_NE(edit.batchID, edit.id);
    EXPECT_EQ(s.edits(), saved->edits);
    EXPECT_EQ(saved->sessionID, s.id());
    EXPECT_EQ(saved->before, first);

    const std::string journal = s.journalBytes();
    // The second view still shows S1 without a name while the journal now calls it Ann, so
    // renaming S1 from that view is refused.
    EXPECT_EQ(staleRefusal([&] { s.save({rename("S1", "Bea")}, second); }), stale);
    EXPECT_EQ(s.journalBytes(), journal);

    // The same outdated view can still rename S2, because nothing about S2 has changed: this kind
    // of staleness is judged by action, not by view. The stored fingerprint must match the one
    // that freshly loaded labels give.
    const auto current = s.view();
    const auto other = s.save({rename("S2", "Cy")}, second);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->edits[0].expected, current.fingerprint(rename("S2", "Cy")));
    EXPECT_EQ(s.edits().size(), 2U);
}

TEST(SpeakerEditorSave, WhatAnotherWindowSavedInBetweenMakesTheViewStale) {
    const std::string created = "user:0A1B2C3D-0000-4000-8000-000000000002";
    struct Case {
        std::string name;
        std::function<SpeakerEditAction(EditorSession&)> setUp;  // saved before the view; gives the action
        std::function<void(EditorSession&)> between;             // saved by the other window
    };
    // The three cases go stale in different ways: the target edit is already undone, the wanted
    // name "Dee" now belongs to S3, which the action itself never mentions, and S1 has already
    // gone into another merge.
    const std::vector<Case> cases{
        {"the other window undid the edit this one reverts",
         [](EditorSession& s) { return revert(s.saveNow({rename("S1", "Ann")})[0]); },
         [](EditorSession& s) { s.saveNow({revert(s.edits()[0].id)}); }},
        {"the name of the new speaker is now taken",
         [&](EditorSession&) { return SpeakerEditAction{A::NewSpeaker{created, std::string("Dee"), {"T1"}}}; },
         [](EditorSession& s) { s.saveNow({rename("S3", "Dee")}); }},
        {"the speaker was merged away",
         [](EditorSession&) { return SpeakerEditAction{A::Merge{"S1", "S3"}}; },
         [](EditorSession& s) { s.saveNow({{A::Merge{"S1", "S2"}}}); }},
    };
    for (const auto& c : cases) {
        EditorSession s;
        // The set-up has to run before the view is loaded, because a revert needs the id of a
        // saved edit and that edit must be in the view.
        const SpeakerEditAction action = c.setUp(s);
        const auto view = s.view();
        c.between(s);
        // Read after the other window's save, so the comparison below covers only the refused one.
        const std::string journal = s.journalBytes();
        EXPECT_EQ(staleRefusal([&] { s.save({action}, view); }), stale) << c.name;
        EXPECT_EQ(s.journalBytes(), journal) << c.name;
    }
}

TEST(SpeakerEditorSave, ANewHeadRunOrAnotherEchoMaskMakesOlderViewsStale) {
    struct Case {
        std::string name;
        std::function<void(EditorSession&)> before;  // run before the view is loaded
        std::function<void(EditorSession&)> after;   // run after
    };
    const auto none = [](EditorSession&) {};
    // A new run id is enough to make a view stale, since run-2 has the same speakers and turns as
    // run-1. A mask counts as changed when a single frame's class differs, here the first one
    // going from 1 to 2.
    const std::vector<Case> cases{
        {"relabelled", none, [](EditorSession& s) { s.label("run-2"); }},
        {"mask added", none, [](EditorSession& s) { s.saveEcho(std::vector<std::uint8_t>{1, 2, 1}); }},
        {"mask changed", [](EditorSession& s) { s.saveEcho(std::vector<std::uint8_t>{1, 2, 1}); },
         [](EditorSession& s) { s.saveEcho(std::vector<std::uint8_t>{2, 2, 1}); }},
        {"mask removed", [](EditorSession& s) { s.saveEcho(std::vector<std::uint8_t>{1, 2, 1}); },
         [](EditorSession& s) { s.saveEcho(std::nullopt); }},
    };
    for (const auto& c : cases) {
        EditorSession s;
        c.before(s);
        const auto view = s.view();
        // This save renames S3, not S1, so the journal gives no reason to refuse the later rename
        // of S1. Only the new head or mask can explain that refusal.
        ASSERT_TRUE(s.save({rename("S3", "Dee")}, view)) << c.name;  // the view is good until then
        c.after(s);
        const std::string journal = s.journalBytes();
        EXPECT_EQ(staleRefusal([&] { s.save({rename("S1", "Ann")}, view); }), stale) << c.name;
        EXPECT_EQ(s.journalBytes(), journal) << c.name;
        EXPECT_TRUE(s.save({rename("S1", "Ann")}, s.view())) << c.name;  // a reloaded view saves
    }
}

TEST(SpeakerEditorSave, ALaterActionMayNameASpeakerAnEarlierOneCreates) {
    EditorSession s;
    const auto view = s.view();
    // The caller chooses the new speaker's id, which lets the second action refer to it before
    // anything has been saved.
    const std::string created = "user:0A1B2C3D-0000-4000-8000-000000000001";
    const SpeakerEditAction make{A::NewSpeaker{created, std::string("Dee"), {"T1"}}};
    const SpeakerEditAction name = rename(created, "Eve");
    const auto saved = s.save({make, name}, view);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->edits.size(), 2U);
    EXPECT_EQ(saved->edits[0].action, make);
    EXPECT_EQ(saved->edits[1].action, name);
    // Each action is fingerprinted on the labels as the earlier actions of its batch leave them.
    // The plain view does not know the created speaker yet, so the first edit is applied to it
    // under its saved id.
    EXPECT_EQ(saved->edits[1].expected, view.applying(make, saved->edits[0].id).fingerprint(name));
    EXPECT_EQ(saved->edits[0].batchID, saved->edits[1].batchID);
    const auto after = s.view();
    // A reload from disk must apply both edits in batch order, and the projection returned by the
    // save must agree with it.
    EXPECT_EQ(after.appliedEditIDs, (std::vector<std::string>{saved->edits[0].id, saved->edits[1].id}));
    EXPECT_EQ(saved->after->appliedEditIDs, after.appliedEditIDs);
}

TEST(SpeakerEditorSave, RenamingOneMemberOfAJoinedGroupRenamesEveryMember) {
    EditorSession s;
    s.saveNow({rename("S1", "Ann")});
    s.saveNow({rename("S2", "  Ann\t")});  // cleaned to the same name: S1 and S2 are shown as one
    // Only S1 is named in the request; the save adds the matching rename of S2 itself, after the
    // one asked for and in the same batch.
    const auto saved = s.save({rename("S1", "Zed")}, s.view());
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->edits.size(), 2U);
    EXPECT_EQ(saved->edits[0].action, rename("S1", "Zed"));
    EXPECT_EQ(saved->edits[1].action, rename("S2", "Zed"));
    EXPECT_EQ(saved->edits[0].batchID, saved->edits[1].batchID);
    EXPECT_EQ(saved->edits[0].at, saved->edits[1].at);
    // The journal now holds S1 Ann, S2 Ann, S1 Zed, S2 Zed. Index 1 is the earlier rename of S2,
    // stored with its cleaned name and not as it was typed.
    EXPECT_EQ(s.edits()[1].action, rename("S2", "Ann"));

    // A revert is saved alone, never copied to the other member.
    const auto undone = s.save({revert(saved->edits[0].id)}, s.view());
    // Undoing S1's rename therefore leaves S2's in place, and a revert carries no expected
    // fingerprint.
    ASSERT_TRUE(undone);
    ASSERT_EQ(undone->edits.size(), 1U);
    EXPECT_FALSE(undone->edits[0].expected);
}

TEST(SpeakerEditorSave, SkippingLeavesABatchThatChangesNothingUnwritten) {
    EditorSession s;
    const std::string first = s.saveNow({rename("S1", "Ann")})[0];
    const std::string journal = s.journalBytes();
    EXPECT_TRUE(SpeakerEditor::changesNothing({rename("S1", " Ann ")}, s.view()));
    EXPECT_FALSE(SpeakerEditor::changesNothing({rename("S1", "Bea")}, s.view()));
    EXPECT_FALSE(SpeakerEditor::changesNothing({rename("S9", "Ann")}, s.view()));  // refused is not unchanged
    // With skipping on, a batch that changes nothing returns an empty result, which callers must
    // tell apart from a refusal: a refusal throws.
    EXPECT_FALSE(s.save({rename("S1", " Ann ")}, s.view(), true));
    EXPECT_EQ(s.journalBytes(), journal);

    // The same kind of no-op is written when skipping is off, so the journal grows from one edit
    // to two.
    const auto written = s.save({rename("S1", "Ann")}, s.view(), false);
    ASSERT_TRUE(written);
    EXPECT_EQ(s.edits().size(), 2U);

    // Taking out the second, same-name rename changes nothing shown, and is still saved.
    const SpeakerEditAction undo = revert(written->edits[0].id);
    EXPECT_FALSE(SpeakerEditor::changesNothing({undo}, s.view()));
    EXPECT_TRUE(s.save({undo}, s.view(), true));
    EXPECT_EQ(s.edits().size(), 3U);
    // Three edits are stored but one applies: the second rename is reverted, and the revert itself
    // is not listed as applied.
    EXPECT_EQ(s.view().appliedEditIDs, std::vector<std::string>{first});
}

TEST(SpeakerEditorSave, ARevertThatWouldReviveOrStaleAnotherEditIsRefused) {
    EditorSession s;
    const std::string first = s.saveNow({rename("S1", "Ann")})[0];
    s.saveNow({rename("S1", "Bea")});  // made on Ann: stale without the first
    const std::string journal = s.journalBytes();
    // The view is current here, so the error is invalid input and not staleness; reloading would
    // not help, undoing the newer rename first would.
    EXPECT_EQ(errorOf([&] { s.save({revert(first)}, s.view()); }),
              AurenError::invalidInput("Undoing that change would also change which later speaker changes apply, so "
                                       "nothing was undone. Undo the newer changes first."));
    EXPECT_EQ(s.journalBytes(), journal);
}

TEST(SpeakerEditorSave, AnActionTheLabelsCannotTakeIsRefusedByName) {
    EditorSession s;
    struct Case {
        SpeakerEditAction action;
        std::string message;
    };
    const std::string ending = " in this meeting's speaker labels; name one that is listed.";
    // Missing ids are listed once each, in the order given, so T8, T9, T8 reads "T8, T9". When a
    // turn and the target speaker are both unknown, as with T9 and S7, only the speaker is
    // reported.
    const std::vector<Case> cases{
        {{A::ReassignTurns{{"T8", "T9", "T8"}, std::string("S1")}}, "There is no turn T8, T9" + ending},
        {{A::ReassignTurns{{"T1", "T9"}, std::string("S7")}}, "There is no speaker S7" + ending},
        {{A::Merge{"S9", "S1"}}, "There is no speaker S9" + ending},
        {rename("S5", "Ann"), "There is no speaker S5" + ending},
        {{A::ExcludeFromEnrollment{{"T4"}}}, "There is no turn T4" + ending},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { s.save({c.action}, s.view()); }), AurenError::invalidInput(c.message)) << c.message;
    }
    EXPECT_FALSE(fs::exists(s.journal()));
}

TEST(SpeakerEditorSave, ACompleteJournalIsRequiredOnlyWhenAsked) {
    EditorSession s;
    s.saveNow({rename("S1", "Ann")});
    // Leaves an object without its closing brace at the end of the journal, as a write cut short
    // would.
    testsupport::appendBytes(s.journal(), R"({"schemaVersion":1,"id":"E2")");
    const std::string journal = s.journalBytes();
    SpeakerEditor::SaveOptions complete{.env = testsupport::testEnv()};
    complete.requireCompleteJournal = true;
    const auto error = errorOf([&] { s.save({rename("S2", "Bea")}, s.view(), false, complete); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
    EXPECT_TRUE(error->message().starts_with("Some speaker changes in this meeting can't be read")) << error->message();
    EXPECT_EQ(s.journalBytes(), journal);

    // Without the option the save goes through. The returned journal state is the one found before
    // writing, hence the torn tail there, while a new read finds no torn tail and two edits: the
    // half-written E2 is not counted.
    const auto saved = s.save({rename("S2", "Bea")}, s.view());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->journal.tornTail);
    const auto after = SessionSpeakerStore::readEdits(s.session(), testsupport::testEnv());
    EXPECT_FALSE(after.tornTail);
    EXPECT_EQ(after.edits.size(), 2U);
}

TEST(SpeakerEditorSave, RequiredPeopleMustStillBeThereUnderTheirNames) {
    struct Case {
        // Maps each person's id to the name the caller last saw, so a rename is noticed as well as
        // a removal.
        std::map<std::string, std::string> required;
        std::string message;
    };
    // In the second case P1 still matches and P9 is unknown: one failing person refuses the whole
    // batch.
    const std::vector<Case> refused{
        {{{"P1", "Annie"}}, "That person was renamed in another Murmel window; reload and choose the name again."},
        {{{"P1", "Ann"}, {"P9", "Cy"}},
         "That person is no longer in Murmel (another window forgot or merged them); reload and choose a name again."},
    };
    for (const auto& c : refused) {
        EditorSession s;
        PeopleFolder people;
        const std::string stored = readFile(people.store.databaseURL());
        SpeakerEditor::SaveOptions options{.env = testsupport::testEnv()};
        options.profiles = &people.store;
        options.requirePeople = c.required;
        EXPECT_EQ(errorOf([&] { s.save({{A::LinkProfile{"S1", "P1"}}}, s.view(), false, options); }),
                  AurenError::unavailable(c.message));
        EXPECT_FALSE(fs::exists(s.journal()));
        EXPECT_EQ(readFile(people.store.databaseURL()), stored);
    }

    EditorSession s;
    PeopleFolder people;
    SpeakerEditor::SaveOptions options{.env = testsupport::testEnv()};
    options.profiles = &people.store;
    options.requirePeople = {{"P1", "Ann"}, {"P2", "Bo"}};
    // P1 and P2 are built alike apart from id and name, so this set alone explains why P1 is
    // claimed, with a new last-used date and no longer provisional, while P2 keeps both values.
    options.createdHere = {"P2"};
    const auto saved =
        s.save({{A::LinkProfile{"S1", "P1"}}, {A::LinkProfile{"S2", "P2"}}}, s.view(), false, options);
    ASSERT_TRUE(saved);
    EXPECT_EQ(people.person("P1").lastUsedAt, saved->edits[0].at);
    EXPECT_FALSE(people.person("P1").provisional);
    EXPECT_EQ(people.person("P2").lastUsedAt, made);  // created here: taken up by its creator
    EXPECT_EQ(people.person("P2").provisional, true);

    // The required name is wrong on purpose: without a store it is not checked, and the link is
    // saved.
    options.profiles = nullptr;  // no store: no claim
    options.requirePeople = {{"P1", "Someone else"}};
    EXPECT_TRUE(s.save({{A::LinkProfile{"S3", "P1"}}}, s.view(), false, options));
}

TEST(SpeakerEditorSave, TheEnvironmentsWallClockDatesASavedBatchAndAnUndo) {
    // Dates in the journal are whole seconds: the env's fraction is dropped.
    const Date savedAt = dateFromUnixSeconds(1'750'000'000);
    // The clock reads 1,750,000,000.75 seconds, and the saved edits must be dated 1,750,000,000.
    const SystemEnv saveEnv = testsupport::wallClockAt(savedAt + std::chrono::milliseconds(750));
    EditorSession s;
    PeopleFolder people;
    SpeakerEditor::SaveOptions options{.env = testsupport::testEnv()};
    options.profiles = &people.store;
    options.requirePeople = {{"P1", "Ann"}};
    options.env = saveEnv;
    const auto saved =
        s.save({rename("S1", "Zed"), {A::LinkProfile{"S2", "P1"}}}, s.view(), false, options);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->edits.size(), 2U);
    for (const auto& edit : s.edits()) EXPECT_EQ(edit.at, savedAt);
    EXPECT_EQ(saved->edits[0].at, savedAt);
    EXPECT_EQ(people.person("P1").lastUsedAt, savedAt);  // the claim is dated by the same clock

    const Date undoneAt = savedAt + std::chrono::hours(1);
    const SystemEnv undoEnv = testsupport::wallClockAt(undoneAt);
    // The last batch holds two edits, so undoing it appends two reverts, at indexes 2 and 3, both
    // dated by the clock passed in here.
    SpeakerEditor::undoLast(s.view(), s.session(), "app", false, nullptr, undoEnv);
    const auto edits = s.edits();
    ASSERT_EQ(edits.size(), 4U);
    EXPECT_EQ(edits[2].at, undoneAt);
    EXPECT_EQ(edits[3].at, undoneAt);
}

TEST(SpeakerEditorSave, ABusyLockRefusesTheSaveAndWritesNothing) {
    EditorSession s;
    PeopleFolder people;
    const auto view = s.view();
    {
        // The holder lives only inside this block; the lock has to be free again before the next
        // part can reach the people lock.
        testsupport::LockHolderProcess holder(s.session() / ".speakers.lock");
        EXPECT_EQ(errorOf([&] { s.save({rename("S1", "Ann")}, view); }),
                  AurenError::unavailable(
                      "Speaker labels are being saved by another Murmel window or command; try again."));
    }
    SpeakerEditor::SaveOptions options{.env = testsupport::testEnv()};
    options.profiles = &people.store;
    options.requirePeople = {{"P1", "Ann"}};
    {
        // The session's own lock is free now and the people lock is not. The journal must still be
        // missing afterwards, so a save may not write its edits before it has the people store.
        testsupport::LockHolderProcess holder(people.store.directory() / "profiles.lock");
        EXPECT_EQ(errorOf([&] { s.save({{A::LinkProfile{"S1", "P1"}}}, view, false, options); }),
                  AurenError::unavailable("People are being saved by another Murmel window or command; try again."));
    }
    EXPECT_FALSE(fs::exists(s.journal()));
    EXPECT_TRUE(s.save({{A::LinkProfile{"S1", "P1"}}}, view, false, options));  // both free again
}

}  // namespace SpeakerEditorSaveTests
}  // namespace auren
