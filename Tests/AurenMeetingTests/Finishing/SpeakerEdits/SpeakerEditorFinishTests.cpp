/*
 * Drives speaker edits from the call to the reloaded meeting: a batch is checked against the view
 * it was made from, appended to the session's journal, and followed by a reload and, on request, a
 * rewrite of the exports. The tests treat the save as the point of no return, so a later failure
 * is reported as incomplete while the edit stays in the journal. Sessions, people stores and the
 * environment for file calls are set up per test. Helpers supply the usual arguments, so a test
 * spells out only what it varies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "SpeakerEditorFixtures.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SpeakerEditorFinishTests {

namespace fs = std::filesystem;
using A = SpeakerEditAction;
using testsupport::EditorSession;
using testsupport::errorOf;
using testsupport::readFile;

SpeakerEditAction rename(std::string speaker, std::string name) { return {A::Rename{std::move(speaker), name}}; }

// The view is the projection the caller saw when choosing the actions; a view that later edits
// have outdated is refused. By default nothing is exported and file calls go through the test
// environment.
SpeakerEditResult apply(const EditorSession& s, const std::vector<SpeakerEditAction>& actions,
                        const SpeakerProjection& view, bool regenerateExports = false,
                        const SpeakerEditor::SaveOptions& options = {.env = testsupport::testEnv()}, const std::string& source = "app") {
    return SpeakerEditor::apply(actions, view, s.session(), source, regenerateExports, options);
}
// An empty result means that the batch would have changed nothing and was not saved.
std::optional<SpeakerEditResult> applyUnlessUnchanged(const EditorSession& s,
                                                      const std::vector<SpeakerEditAction>& actions,
                                                      const SpeakerProjection& view) {
    return SpeakerEditor::applyUnlessUnchanged(actions, view, s.session(), "app", false,
                                               {.env = testsupport::testEnv()});
}

// Every entry under exports/ with its bytes (folders as "<folder>"); "<none>" without the folder.
std::map<std::string, std::string> exportsListing(const EditorSession& s) {
    const fs::path exports = SessionPaths::exports(s.session());
    if (!fs::exists(exports)) return {{"<none>", ""}};
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(exports)) {
        // Keys are relative to the exports folder and values hold whole file contents, so two
        // equal listings mean that no file was added, removed or altered.
        listing[fs::relative(entry.path(), exports).string()] =
            entry.is_directory() ? "<folder>" : readFile(entry.path());
    }
    return listing;
}

// The shown name of `speakerID` in the reloaded meeting.
std::string shownName(const SpeakerEditResult& result, const std::string& speakerID) {
    // Names are read from the reloaded projection and not from the actions, so they show what the
    // saved edits add up to. A snapshot without a projection throws here.
    for (const auto& speaker : ProjectionBuilder::unjoined(result.snapshot.projection.value()).speakers) {
        if (speaker.id == speakerID) return speaker.name;
    }
    return "(none)";
}

// The check for an empty batch has to come first. Each case also holds a second reason to fail, so
// a different order of checks would surface as another error.
TEST(SpeakerEditorApply, AnEmptyBatchIsRefusedBeforeAnythingIsReadOrLocked) {
    EditorSession s;
    // The view and the listing are taken before the lock holder starts, so the setup itself does
    // not meet the held lock.
    const auto view = s.view();
    const auto exports = exportsListing(s);
    // Taking the lock would wait and fail with another sentence; reading the
    // missing folder would fail with another too.
    const testsupport::LockHolderProcess holder(s.session() / ".speakers.lock");
    struct Case {
        fs::path session;
        std::string source;
    };
    // A blank source and a missing folder would each be refused on their own. Getting the same
    // sentence for all three shows that neither was looked at.
    const std::vector<Case> cases{{s.session(), "app"}, {s.session(), "  "}, {s.session() / "missing", "cli"}};
    const AurenError empty = AurenError::invalidInput("There is no speaker change to save.");
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { SpeakerEditor::apply({}, view, c.session, c.source, true,
                                                     {.env = testsupport::testEnv()}); }), empty)
            << c.session << " '" << c.source << "'";
        EXPECT_EQ(errorOf([&] { SpeakerEditor::applyUnlessUnchanged({}, view, c.session, c.source, true, {.env = testsupport::testEnv()}); }),
                  empty)
            << c.session << " '" << c.source << "'";
    }
    // No journal was created, and although the calls asked for an export rewrite, the exports are
    // the same too.
    EXPECT_FALSE(fs::exists(s.journal()));
    EXPECT_EQ(exportsListing(s), exports);
}

// Both calls take the same batch and differ when it changes nothing: apply still adds an edit to
// the journal, applyUnlessUnchanged leaves it alone. Stale views are refused by both.
TEST(SpeakerEditorApply, ApplyWritesABatchThatApplyUnlessUnchangedSkips) {
    EditorSession s;
    const auto unnamed = s.view();
    const auto first = apply(s, {rename("S1", "Ann")}, unnamed, false, {.env = testsupport::testEnv()}, "live");
    EXPECT_EQ(s.edits().back().source, "live");
    // The applied edits are named by their journal ids, which ties the reloaded projection to the
    // line just written.
    EXPECT_EQ(first.snapshot.projection->appliedEditIDs, std::vector<std::string>{s.edits().back().id});
    EXPECT_EQ(shownName(first, "S1"), "Ann");
    EXPECT_FALSE(first.needsSampleRefresh);

    const SpeakerProjection& seen = first.snapshot.projection.value();
    // The raw bytes are kept because a skipped batch must leave the journal file itself unchanged,
    // not just the same number of edits.
    const std::string journal = s.journalBytes();
    // The name is compared after trimming, so " Ann\t" equals the shown "Ann" and nothing is
    // saved.
    EXPECT_FALSE(applyUnlessUnchanged(s, {rename("S1", " Ann\t")}, seen));
    EXPECT_EQ(s.journalBytes(), journal);
    // The skipped call wrote nothing, so this view is still current and can be used again. The
    // same rename is now saved as a second edit.
    const auto again = apply(s, {rename("S1", " Ann\t")}, seen);
    EXPECT_EQ(s.edits().size(), 2U);
    EXPECT_EQ(again.snapshot.projection->appliedEditIDs.size(), 2U);

    // A view from before the first change: refused with the stale view's own type.
    EXPECT_THROW(apply(s, {rename("S1", "Bea")}, unnamed), StaleSpeakerView);
    EXPECT_THROW(applyUnlessUnchanged(s, {rename("S1", "Bea")}, unnamed), StaleSpeakerView);
    // A fresh view is used here so that the blank source is the only reason left to refuse.
    EXPECT_EQ(errorOf([&] { apply(s, {rename("S1", "Bea")}, s.view(), false, {.env = testsupport::testEnv()}, " "); }),
              AurenError::invalidInput("A speaker edit needs a source (app or cli)."));

    // A revert that changes nothing shown is still saved.
    const auto reverted = applyUnlessUnchanged(s, {{A::Revert{s.edits().back().id}}}, s.view());
    ASSERT_TRUE(reverted);
    // Two renames and the revert. The revert is an entry of its own and does not remove the one it
    // cancels.
    EXPECT_EQ(s.edits().size(), 3U);
    // Of the three journal entries only the first rename still applies: the second is cancelled,
    // and the revert is not listed as applied. The name shown stays "Ann", yet the batch was worth
    // saving because the applied edits changed.
    EXPECT_EQ(reverted->snapshot.projection->appliedEditIDs, std::vector<std::string>{s.edits()[0].id});

    // The names of people reach the reloaded meeting.
    SpeakerEditor::SaveOptions named{.env = testsupport::testEnv()};
    // The link action holds only the profile id P1. The name "Petra" comes from this map, so
    // without it the reloaded meeting would have no name from the options to show.
    named.profileNames = {{"P1", "Petra"}};
    const auto linked = apply(s, {{A::LinkProfile{"S2", "P1"}}}, s.view(), false, named);
    EXPECT_EQ(shownName(linked, "S2"), "Petra");
}

// The flag decides whether exports follow an edit, for saves and for undos alike. When the rewrite
// fails, the edit must survive and the error must tell the user both facts.
TEST(SpeakerEditorFinish, ExportsAreRewrittenOnlyWhenAskedAndAFailedRewriteKeepsTheEdit) {
    testsupport::TemporaryFolder support;
    // The variable points to a temporary folder for the length of the test. The folder is declared
    // first and so outlives the scope that refers to it.
    const testsupport::EnvironmentScope supportDir{"AUREN_SUPPORT_DIR", support.path().string()};
    EditorSession s;
    const fs::path exports = SessionPaths::exports(s.session());
    const fs::path text = SessionPaths::exportFile("txt", s.session());

    // The listing is compared after a rename and its undo, both without the flag, so a rewrite by
    // either would be caught if it altered a file.
    const auto untouched = exportsListing(s);
    apply(s, {rename("S1", "Annabel")}, s.view());
    SpeakerEditor::undoLast(s.view(), s.session(), "app", false, nullptr, testsupport::testEnv());
    EXPECT_EQ(exportsListing(s), untouched);

    apply(s, {rename("S1", "Annabel")}, s.view(), true);
    EXPECT_NE(readFile(text).find("Annabel"), std::string::npos);
    // An undo with the flag set rewrites the text as well, so the name that the save put there
    // disappears again.
    SpeakerEditor::undoLast(s.view(), s.session(), "app", true, nullptr, testsupport::testEnv());
    EXPECT_EQ(readFile(text).find("Annabel"), std::string::npos);

    // A plain file now takes the name of the exports folder, so no export can be created inside
    // it. The failure is a real one from the file system and needs no hook.
    fs::remove_all(exports);
    testsupport::writeFile(exports, "a file where the folder belongs");
    const auto error = errorOf([&] { apply(s, {rename("S2", "Bo")}, s.view(), true); });
    ASSERT_TRUE(error);
    // The kind incomplete separates this from a refused edit: the change is in the journal, and
    // only the work after it failed.
    EXPECT_EQ(error->kind(), AurenError::Kind::incomplete);
    EXPECT_TRUE(error->message().starts_with("The speaker change was saved, but the exports could not be rewritten: "))
        << error->message();
    EXPECT_TRUE(error->message().ends_with(" Export the transcript again to update them.")) << error->message();
    EXPECT_EQ(s.edits().back().action, rename("S2", "Bo"));
    // The failed rewrite must not clear the obstacle away, so the file is still there with its
    // content.
    EXPECT_EQ(readFile(exports), "a file where the folder belongs");
}

// The rewrite after a save or an undo writes through the environment the
// batch was saved with, not the host's: a failure that environment makes
// reaches the caller, and the edit stays saved.
TEST(SpeakerEditorFinish, TheExportRewriteGoesThroughTheCallersEnvironment) {
    testsupport::TemporaryFolder support;
    const testsupport::EnvironmentScope supportDir{"AUREN_SUPPORT_DIR", support.path().string()};
    AtomicFile::Hooks hooks;
    // The hook returns an error number for the call to fail and 0 to let a call through. Only the
    // creation of transcript.md fails, so the save before it works as usual.
    hooks.failCall = [](const std::string& call) { return call == "create transcript.md" ? ENOSPC : 0; };
    // The hooks are laid over the test environment, and the result is handed to the call under
    // test alone.
    const SystemEnv full = testsupport::envWithHooks(hooks, testsupport::testEnv());

    struct Case {
        std::string name;
        std::function<void(EditorSession&)> run;
    };
    const std::vector<Case> cases{
        {"save",
         [&](EditorSession& s) {
             // The save gets the failing environment through its options, while the undo below
             // takes it as its last argument.
             SpeakerEditor::SaveOptions options{.env = full};
             SpeakerEditor::apply({rename("S1", "Annabel")}, s.view(), s.session(), "app", true, options);
         }},
        {"undo",
         [&](EditorSession& s) {
             // The rename is saved through the plain test environment and without an export, so
             // the failure can only come from the undo that follows.
             apply(s, {rename("S1", "Annabel")}, s.view());
             SpeakerEditor::undoLast(s.view(), s.session(), "app", true, nullptr, full);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorSession s;
        // Counted before the run, because the undo case also saves a rename of its own. The check
        // afterwards asks for growth and not for exactly one more edit.
        const std::size_t before = s.edits().size();
        const auto error = errorOf([&] { c.run(s); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::incomplete);
        EXPECT_TRUE(error->message().starts_with("The speaker change was saved, but the exports could not be rewritten: "))
            << error->message();
        // The system's text for ENOSPC must reach the caller. It shows that the failure came from
        // the hooked environment and not from some other problem with the exports.
        EXPECT_NE(error->message().find("No space left on device"), std::string::npos) << error->message();
        EXPECT_GT(s.edits().size(), before);
        EXPECT_FALSE(fs::exists(SessionPaths::exportFile("md", s.session())));
    }
}

// Calls the step after the save directly, with an empty save result, so that the reload is the
// part that fails. Its sentence differs from the one for exports.
TEST(SpeakerEditorFinish, AFailedReloadIsIncomplete) {
    testsupport::TemporaryFolder gone;
    const auto error = errorOf(
        [&] {
            // The temporary folder exists but "session" inside it was not created, so there is no
            // meeting to reload. Exports are not asked for.
            SpeakerEditor::finish(SpeakerEditor::Saved{}, gone.path() / "session", false, {}, nullptr,
                                  testsupport::testEnv());
        });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::incomplete);
    EXPECT_TRUE(
        error->message().starts_with("The speaker change was saved, but the speaker labels could not be reloaded: "))
        << error->message();
}

// Appending repairs a torn journal, so a reload alone would hide that a line had been cut off. The
// result has to carry that fact over from the state before the change.
TEST(SpeakerEditorFinish, ALastLineCutOffBeforeTheChangeStaysInTheDiagnostics) {
    struct Case {
        std::string name;
        std::function<SpeakerEditResult(EditorSession&)> change;
    };
    const std::vector<Case> cases{
        {"save", [](EditorSession& s) { return apply(s, {rename("S2", "Bo")}, s.view()); }},
        {"undo", [](EditorSession& s) { return SpeakerEditor::undoLast(s.view(), s.session(), "app", false, nullptr, testsupport::testEnv()); }},
    };
    for (const auto& c : cases) {
        EditorSession s;
        // A complete edit comes first, which gives the undo case something to undo.
        s.saveNow({rename("S1", "Ann")});
        // The appended entry lacks its closing brace and its line end, as when a write stops
        // halfway.
        testsupport::appendBytes(s.journal(), R"({"schemaVersion":1,"id":"E2")");
        const auto result = c.change(s);
        EXPECT_FALSE(result.snapshot.journal.tornTail) << c.name;  // the append repaired it
        EXPECT_TRUE(result.diagnostics.tornTail) << c.name;
        // The reloaded snapshot supplies the expected diagnostics and only the torn tail is set by
        // hand, so the remaining fields must agree with the state after the repair.
        SpeakerSnapshotDiagnostics expected = result.snapshot.diagnostics();
        expected.tornTail = true;
        EXPECT_EQ(result.diagnostics, expected) << c.name;
    }
}

// Two answers depend on the people store: whether voice samples need a refresh after an edit, and
// whether the stored recognition is part of the reloaded meeting. Without a store there is no
// refresh and recognition stays.
TEST(SpeakerEditorFinish, ThePeopleDecideTheSampleRefreshAndTheRecognition) {
    enum class People { none, learnedHere, voicesForgotten, unreadable };
    struct Case {
        std::string name;
        People people;
        SpeakerEditAction action;
        bool refresh;
        bool recognition;
    };
    // The excluded turn T1 belongs to S1, the speaker linked to P1 below. The sample in the store
    // was learned from S1 in this session, so leaving out the turn touches it.
    const SpeakerEditAction excludeLinked{A::ExcludeFromEnrollment{{"T1"}}};
    // The last two flags are refresh and recognition. An unreadable store asks for a refresh even
    // though S2 is unlinked, and it withholds recognition, as does a store that does not remember
    // voices.
    const std::vector<Case> cases{
        {"no people store", People::none, excludeLinked, false, true},
        {"a turn of the linked speaker excluded", People::learnedHere, excludeLinked, true, true},
        {"an unlinked speaker renamed", People::learnedHere, rename("S2", "Bo"), false, true},
        {"voices not remembered", People::voicesForgotten, rename("S2", "Bo"), false, false},
        {"people unreadable", People::unreadable, rename("S2", "Bo"), true, false},
    };
    for (const auto& c : cases) {
        EditorSession s;
        RecognitionResult recognition;
        recognition.runID = "run-1";
        recognition.createdAt = testsupport::editorMade;
        recognition.embeddingModel = {"mfcc", "1"};
        // Recognition is written for each case, so a result without it was left out because of the
        // people and not because the file was absent.
        SessionSpeakerStore::writeRecognition(recognition, s.session(), testsupport::testEnv());
        // The link is saved before the action under test, so the view passed to apply already
        // shows S1 as P1.
        s.saveNow({{A::LinkProfile{"S1", "P1"}}});

        testsupport::TemporaryFolder folder;
        const SpeakerProfileStore store(folder.path() / "Speakers", testsupport::testEnv());
        if (c.people == People::unreadable) {
            fs::create_directories(store.directory());
            // A lone opening brace is not valid JSON, so the database exists but cannot be read.
            // That differs from having no store at all, where no pointer is passed.
            testsupport::writeFile(store.databaseURL(), "{");
        } else if (c.people != People::none) {
            store.update([&](SpeakerProfileDatabase& database) {
                VoiceprintSample sample;
                sample.id = "sample-1";
                // The sample names this session and speaker S1, which ties the profile to the
                // meeting being edited. With another session id it would not have been learned
                // here.
                sample.sessionID = s.id();
                sample.sessionName = "Standup";
                sample.speakerIDs = {"S1"};
                sample.speechSeconds = 25;
                sample.embedding = FloatVector{{1, 0}};
                sample.addedAt = testsupport::editorMade;
                database.profiles = {SpeakerProfile("P1", "Petra", testsupport::editorMade, std::nullopt, false,
                                                    EmbeddingModelID{"mfcc", "1"}, true, {sample})};
                // The profile and its sample are the same in both cases that reach this point;
                // only this switch tells learnedHere from voicesForgotten.
                database.rememberVoices = c.people != People::voicesForgotten;
            });
        }
        SpeakerEditor::SaveOptions options{.env = testsupport::testEnv()};
        // The options hold only a pointer, so the store must outlive the call. It stays null for
        // the case without people.
        if (c.people != People::none) options.profiles = &store;
        const auto result = apply(s, {c.action}, s.view(), false, options);
        EXPECT_EQ(result.needsSampleRefresh, c.refresh) << c.name;
        EXPECT_EQ(result.snapshot.recognition.has_value(), c.recognition) << c.name;
    }
}

}  // namespace SpeakerEditorFinishTests
}  // namespace auren
