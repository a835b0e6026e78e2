/*
 * Drives SpeakerEditor::undoLast on a session and checks what it appends to the edit journal. An
 * undo deletes nothing: it adds Revert edits that name earlier edits by id, so a test counts the
 * journal first and reads what follows through editsAfter and targets. The undo also takes a
 * projection loaded beforehand, which must still match the labels when it runs. The projection in
 * the result shows which edits remain in effect and which batch the next undo would take. Where an
 * undo is refused, several tests compare the journal's size or bytes to show that nothing was
 * written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "SpeakerEditorFixtures.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SpeakerEditorUndoTests {

using A = SpeakerEditAction;
using testsupport::EditorSession;
using testsupport::errorOf;

// Compared with the whole message of StaleSpeakerView, so new wording in the editor has to be
// copied here.
const std::string changedSinceView = "Speaker labels changed since this view was loaded; reload.";

SpeakerEditAction rename(std::string speaker, std::string name) { return {A::Rename{std::move(speaker), name}}; }

// The caller supplies the view instead of the helper loading it, so that a test can pass one
// loaded before other edits were saved.
SpeakerEditResult undo(const EditorSession& s, const SpeakerProjection& view, const std::string& source = "app") {
    return SpeakerEditor::undoLast(view, s.session(), source, false, nullptr, testsupport::testEnv());
}

// Appends one edit of run-1 as another program might have written it, and returns its id.
std::string appendEdit(const EditorSession& s, const SpeakerEditAction& action, std::optional<std::string> expected,
                       std::optional<std::string> batchID) {
    const std::string id = newUUIDString();
    // Goes straight to the store, so the fingerprint and batch id are written just as given. That
    // lets a test add an edit that is stale from the start or one that joins an older batch.
    SessionSpeakerStore::appendEdits(
        {SpeakerEdit{1, id, "run-1", testsupport::editorMade, "app", action, std::move(expected), std::move(batchID)}},
        s.session(), testsupport::testEnv());
    return id;
}

// The edits after the first `count` of the journal.
std::vector<SpeakerEdit> editsAfter(const EditorSession& s, std::size_t count) {
    // One local supplies both iterators, which must come from the same vector. `count` may equal
    // the journal's size, giving an empty result, but must not exceed it.
    const auto all = s.edits();
    return {all.begin() + static_cast<std::ptrdiff_t>(count), all.end()};
}

// The ids the reverts take out, in order; empty for an edit that is no revert.
std::vector<std::string> targets(const std::vector<SpeakerEdit>& reverts) {
    std::vector<std::string> ids;
    for (const auto& edit : reverts) {
        // The empty string keeps an unexpected edit in its place in the list, so the comparison
        // fails instead of skipping it.
        const auto* revert = std::get_if<A::Revert>(&edit.action.value);
        ids.push_back(revert ? revert->editID : "");
    }
    return ids;
}

std::vector<std::string> appliedAfter(const SpeakerEditResult& result) {
    // A missing projection gives "-" and not an empty list, so a test that expects no applied
    // edits cannot pass for lack of a projection.
    return result.snapshot.projection ? result.snapshot.projection->appliedEditIDs : std::vector<std::string>{"-"};
}

TEST(SpeakerEditorUndo, NothingToUndoAndABlankSourceAreRefusedWithoutWriting) {
    EditorSession s;
    EXPECT_EQ(errorOf([&] { undo(s, s.view()); }), AurenError::invalidInput("There is no speaker change to undo."));
    // With a rename saved there is something to undo, which leaves the blank source as the reason
    // for the refusal.
    s.saveNow({rename("S1", "Ann")});
    for (const std::string source : {"", " \t\n"}) {
        EXPECT_EQ(errorOf([&] { undo(s, s.view(), source); }),
                  AurenError::invalidInput("A speaker edit needs a source (app or cli)."));
    }
    EXPECT_EQ(s.edits().size(), 1U);
}

TEST(SpeakerEditorUndo, AViewOlderThanTheLabelsIsRefusedAndAReloadedOneUndoes) {
    struct Case {
        std::string name;
        std::function<void(EditorSession&)> before;   // saved before the view is loaded
        std::function<void(EditorSession&)> between;  // saved by another window afterwards
    };
    const auto none = [](EditorSession&) {};
    const std::vector<Case> cases{
        {"the first batch saved since", none, [](EditorSession& s) { s.saveNow({rename("S1", "Ann")}); }},
        {"a newer batch saved since", [](EditorSession& s) { s.saveNow({rename("S1", "Ann")}); },
         [](EditorSession& s) { s.saveNow({rename("S2", "Bo")}); }},
        {"the batch undone since",
         [](EditorSession& s) {
             // Two batches, so that after the second is undone the reloaded view still has the
             // first to take back.
             s.saveNow({rename("S1", "Ann")});
             s.saveNow({rename("S2", "Bo")});
         },
         [](EditorSession& s) { undo(s, s.view()); }},
        {"one edit of the batch reverted since",
         [](EditorSession& s) { s.saveNow({rename("S1", "Ann"), rename("S2", "Bo")}); },
         [](EditorSession& s) { s.saveNow({{A::Revert{s.edits()[0].id}}}); }},
        {"relabelled", [](EditorSession& s) { s.saveNow({rename("S1", "Ann")}); },
         [](EditorSession& s) {
             // The rename after the relabelling gives the reloaded view a batch that can be
             // undone.
             s.label("run-2");
             s.saveNow({rename("S3", "Cy")});
         }},
    };
    for (const auto& c : cases) {
        EditorSession s;
        c.before(s);
        // Must be loaded between the two saves: after `between` it would be current, and the undo
        // would go through.
        const auto view = s.view();
        c.between(s);
        // Read after the other window has saved, so the comparison covers the refused undo alone.
        const std::string journal = s.journalBytes();
        try {
            undo(s, view);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": undone";
        } catch (const StaleSpeakerView& error) {
            EXPECT_EQ(error.message(), changedSinceView) << c.name;
        }
        EXPECT_EQ(s.journalBytes(), journal) << c.name;

        // Reloaded, the undo takes back what the other window saved last.
        const auto reloaded = s.view();
        const std::size_t count = s.edits().size();
        const auto result = undo(s, reloaded);
        std::vector<std::string> expected;
        // Builds the expected reverts from the reloaded view: the applied edits of the last
        // undoable batch, in the order they apply.
        for (const auto& id : reloaded.appliedEditIDs) {
            const auto edits = s.edits();
            const auto edit = std::find_if(edits.begin(), edits.end(), [&](const SpeakerEdit& e) { return e.id == id; });
            // An edit without a batch id counts as a batch of its own, named by the edit's id. The
            // lookup relies on each applied id being in the journal.
            if (edit->batchID.value_or(edit->id) == *reloaded.lastUndoableBatchID) expected.push_back(id);
        }
        EXPECT_EQ(targets(editsAfter(s, count)), expected) << c.name;
        EXPECT_NE(result.snapshot.projection->lastUndoableBatchID, reloaded.lastUndoableBatchID) << c.name;
    }
}

TEST(SpeakerEditorUndo, TwoUndosTakeBackTheNewestBatchThenTheOneBefore) {
    EditorSession s;
    const std::string first = s.saveNow({rename("S1", "Ann")})[0];
    const std::string second = s.saveNow({rename("S2", "Bo")})[0];
    const std::string firstBatch = *s.edits()[0].batchID;

    LogCapture capture;
    const auto once = undo(s, s.view(), "cli");
    const auto newest = editsAfter(s, 2);
    ASSERT_EQ(newest.size(), 1U);
    EXPECT_EQ(targets(newest), std::vector<std::string>{second});
    EXPECT_EQ(newest[0].source, "cli");
    EXPECT_EQ(newest[0].baseRunID, "run-1");
    // A revert carries no fingerprint of the state it was made on, unlike the renames that
    // appendEdit writes.
    EXPECT_FALSE(newest[0].expected);
    EXPECT_EQ(appliedAfter(once), std::vector<std::string>{first});
    EXPECT_EQ(once.snapshot.projection->lastUndoableBatchID, firstBatch);

    // Uses the view returned by the first undo without reloading, so that projection has to count
    // as current.
    const auto twice = undo(s, once.snapshot.projection.value());
    EXPECT_EQ(targets(editsAfter(s, 3)), std::vector<std::string>{first});
    EXPECT_TRUE(appliedAfter(twice).empty());
    EXPECT_TRUE(capture.contains("Session " + s.id() + ": undid batch " + firstBatch + " with 1 reverts (batch " +
                                 *s.edits().back().batchID + ")"));
    // The journal now holds two renames and two reverts, yet the reverts are not offered as
    // changes to undo.
    EXPECT_EQ(errorOf([&] { undo(s, s.view()); }), AurenError::invalidInput("There is no speaker change to undo."));
}

TEST(SpeakerEditorUndo, ABatchWithFanOutCopiesIsUndoneByOneRevertEachInOneBatch) {
    EditorSession s;
    s.saveNow({rename("S1", "Ann")});
    s.saveNow({rename("S2", "Ann")});
    s.saveNow({rename("S3", "Ann")});  // three speakers shown as one Ann
    // Renaming S2 alone is saved as three edits, because the speakers shown as one are renamed
    // together.
    const auto saved = s.save({rename("S2", "Zed")}, s.view());
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->edits.size(), 3U);
    const auto before = s.view();

    undo(s, before);
    // Three single renames and the batch of three come first, so the reverts start at index 6.
    const auto reverts = editsAfter(s, 6);
    ASSERT_EQ(reverts.size(), 3U);
    std::vector<std::string> batch;
    for (const auto& edit : saved->edits) batch.push_back(edit.id);
    EXPECT_EQ(targets(reverts), batch);  // in the order the edits apply
    for (const auto& edit : reverts) {
        EXPECT_EQ(edit.batchID, reverts[0].batchID);
        EXPECT_EQ(edit.at, reverts[0].at);
        EXPECT_NE(edit.batchID, saved->edits[0].batchID);
    }
    std::vector<std::string> names;
    // The view shows the three as one Ann; unjoined lists them separately, so each speaker's name
    // can be checked.
    for (const auto& speaker : ProjectionBuilder::unjoined(s.view()).speakers) names.push_back(speaker.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Ann", "Ann"}));
}

TEST(SpeakerEditorUndo, AnEditStaleOnlyBecauseOfTheBatchIsKeptOutOfEffectInTheSameBatch) {
    EditorSession s;
    const std::string ann = s.saveNow({rename("S1", "Ann")})[0];
    const auto onAnn = s.view();
    const std::string bea = s.saveNow({rename("S1", "Bea")})[0];
    // Made on Ann by a window that had not seen Bea: stale now, in effect without Bea.
    const std::string cy = appendEdit(s, rename("S1", "Cy"), onAnn.fingerprint(rename("S1", "Cy")), newUUIDString());
    const auto before = s.view();
    ASSERT_EQ(before.appliedEditIDs, (std::vector<std::string>{ann, bea}));
    ASSERT_EQ(SpeakerEditor::status(cy, before), SpeakerEditor::EditStatus::stale);

    LogCapture capture;
    const auto result = undo(s, before);
    const auto reverts = editsAfter(s, 3);
    // With Bea reverted, S1 is Ann again and the fingerprint stored with Cy would match, bringing
    // Cy into effect. The undo therefore reverts Cy too, and Ann is what remains.
    EXPECT_EQ(targets(reverts), (std::vector<std::string>{bea, cy}));
    ASSERT_EQ(reverts.size(), 2U);
    EXPECT_EQ(reverts[0].batchID, reverts[1].batchID);
    EXPECT_TRUE(capture.contains("Session " + s.id() + ": the undo also keeps 1 earlier stale edits out of effect"));
    EXPECT_EQ(appliedAfter(result), std::vector<std::string>{ann});
    EXPECT_EQ(s.view().appliedEditIDs, std::vector<std::string>{ann});
}

TEST(SpeakerEditorUndo, AnUndoThatWouldStaleAnotherEditIsRefusedAndWritesNothing) {
    EditorSession s;
    const auto first = s.save({rename("S1", "Ann")}, s.view());
    s.saveNow({rename("S1", "Bea")});  // made on Ann
    // A later edit of the first batch makes that batch the newest; taking it
    // back would leave Bea without the Ann it was made on.
    appendEdit(s, rename("S2", "Bo"), s.view().fingerprint(rename("S2", "Bo")), first->edits[0].batchID);
    const auto view = s.view();
    // A batch's newest edit decides its place: Ann and Bo share a batch that outranks Bea's,
    // although Bea was saved after Ann.
    ASSERT_EQ(view.lastUndoableBatchID, first->edits[0].batchID);
    const std::string journal = s.journalBytes();
    EXPECT_EQ(errorOf([&] { undo(s, view); }),
              AurenError::invalidInput("Undoing the last change would also change which other speaker changes apply, "
                                       "so nothing was undone. Change the speakers directly instead (for example, "
                                       "rename one)."));
    EXPECT_EQ(s.journalBytes(), journal);
}

}  // namespace SpeakerEditorUndoTests
}  // namespace auren
