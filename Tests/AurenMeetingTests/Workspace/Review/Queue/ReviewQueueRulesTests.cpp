/*
 * Checks the queue's decisions as plain functions on hand-made operations, with no engine, session
 * or executor. The rules cover which operation may run next, what the status line says, which
 * edits are stale, how refusals are worded, what is left at close, which changes can be undone and
 * in what order batches are reverted. Small helpers build one operation of each kind, and the
 * tests then set its lifecycle, batches or flags directly. Their answers depend on an operation's
 * kind, its place in the queue and those fields.
 */
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueRules.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace auren {
namespace ReviewQueueRulesTests {

using Operation = ReviewOperation;
using Queue = ReviewQueueRules::Queue;

// basis is the version of the labels the operation was made on, which isStale compares with the
// current version.
std::shared_ptr<Operation> op(Operation::Kind kind, std::int64_t basis = 0) {
    return Operation::make(std::move(kind), basis, "R1");
}
// Each call makes a new operation. Queues compare pointers, so a test that expects a certain
// operation back has to keep the one it queued.
std::shared_ptr<Operation> rename() { return op(Operation::Edit{{{SpeakerEditAction::Rename{"S1", "Ann"}}}}); }
std::shared_ptr<Operation> relabel() { return op(Operation::Relabel{{"session", "diarize"}}); }
std::shared_ptr<Operation> reload() { return op(Operation::Reload{}); }
std::shared_ptr<Operation> exports() { return op(Operation::Exports{}); }
std::shared_ptr<Operation> undo() { return op(Operation::Undo{Operation::UndoTarget::saved({1, {"B1"}})}); }
std::shared_ptr<Operation> fixRevert() { return op(Operation::RevertWordFix{WordRef{"seg-T1", 0}}); }
// The typed text is stored as it is, spaces included, so the refusal tests can see the rules clean
// it up.
std::shared_ptr<Operation> editWords(std::string typed, std::int64_t basis = 0) {
    TranscriptWordEdit::Request request;
    request.segmentID = "seg-T1";
    request.text = std::move(typed);
    return op(Operation::EditWords{request, TranscriptSegment{}}, basis);
}

TEST(ReviewQueueRules, OnlyRereadsExportsAndARelabelWithNoEditBeforeItRunAheadOfUnreadLabels) {
    struct Case {
        const char* name;
        Queue queue;
        std::size_t asked;  // index of the operation asked about
        bool runsAhead;
    };
    const auto head = relabel();
    // A reload before a relabel does not block it, while an undo, a fix revert and a word edit
    // block it just as a speaker edit does. The edits themselves wait even at the head of the
    // queue.
    const std::vector<Case> cases = {
        {"reload behind an edit", {rename(), reload()}, 1, true},
        {"exports behind an edit", {rename(), exports()}, 1, true},
        {"relabel at the head", {relabel(), rename()}, 0, true},
        {"relabel behind a reload", {reload(), relabel()}, 1, true},
        {"relabel behind an edit", {rename(), relabel()}, 1, false},
        {"relabel behind an undo", {undo(), relabel()}, 1, false},
        {"relabel behind a fix revert", {fixRevert(), relabel()}, 1, false},
        {"relabel behind a word edit", {editWords("a"), relabel()}, 1, false},
        {"an edit", {rename()}, 0, false},
        {"an undo", {undo()}, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReviewQueueRules::runsAhead(c.queue, *c.queue[c.asked]), c.runsAhead) << c.name;
    }
    // One not in the queue stands behind all of it.
    EXPECT_FALSE(ReviewQueueRules::runsAhead({rename()}, *relabel()));
    // The relabel asked about is not in the list, so the whole list counts as standing before it.
    // A lone reload does not hold it back.
    EXPECT_TRUE(ReviewQueueRules::runsAhead({reload()}, *relabel()));
}

TEST(ReviewQueueRules, TheNextOperationIsTheFirstThatMayRun) {
    const auto edit = rename();
    const auto reread = reload();
    const Queue queue = {edit, relabel(), reread};
    EXPECT_EQ(ReviewQueueRules::next(queue, false), edit);
    // The flag says the labels are unread. The edit may not run then, the relabel is held by the
    // edit before it, and so the third operation is chosen.
    EXPECT_EQ(ReviewQueueRules::next(queue, true), reread) << "the edit and the relabel behind it wait";
    // A queue that is not empty can still have nothing to run. It gives the same null as an empty
    // one, which is how a drain learns to stop.
    EXPECT_EQ(ReviewQueueRules::next({rename(), undo()}, true), nullptr);
    EXPECT_EQ(ReviewQueueRules::next({}, false), nullptr);
}

TEST(ReviewQueueRules, StatusLinesByKind) {
    EXPECT_EQ(ReviewQueueRules::activityText(rename()->kind, false), "Saving…");
    EXPECT_EQ(ReviewQueueRules::activityText(undo()->kind, false), "Saving…");
    EXPECT_EQ(ReviewQueueRules::activityText(fixRevert()->kind, false), "Saving…");
    EXPECT_EQ(ReviewQueueRules::activityText(editWords("a")->kind, false), "Saving…");
    EXPECT_EQ(ReviewQueueRules::activityText(relabel()->kind, false), "Labelling speakers again…");
    // The second argument says that an export rewrite is owed. It changes the answer for Exports
    // and is ignored for a reload.
    EXPECT_EQ(ReviewQueueRules::activityText(reload()->kind, true), std::nullopt);
    EXPECT_EQ(ReviewQueueRules::activityText(exports()->kind, true), "Updating the transcript files…");
    EXPECT_EQ(ReviewQueueRules::activityText(exports()->kind, false), std::nullopt);
}

TEST(ReviewQueueRules, OnlyQueuedSpeakerAndWordEditsOnOlderLabelsAreStale) {
    // Made on version 1 while the labels are at version 2. An edit with basis 2 is current and is
    // kept.
    EXPECT_TRUE(ReviewQueueRules::isStale(*op(Operation::Edit{}, 1), 2));
    EXPECT_TRUE(ReviewQueueRules::isStale(*editWords("a", 1), 2));
    EXPECT_FALSE(ReviewQueueRules::isStale(*op(Operation::Edit{}, 2), 2)) << "made on the current labels";
    auto running = op(Operation::Edit{}, 1);
    running->lifecycle = Operation::Lifecycle::running();
    EXPECT_FALSE(ReviewQueueRules::isStale(*running, 2)) << "the running one is the runner's to refuse";
    // These have basis 0 against version 5 and are still kept, so for them the kind decides and
    // not the age.
    for (const auto& kept : {undo(), fixRevert(), relabel(), reload(), exports()}) {
        EXPECT_FALSE(ReviewQueueRules::isStale(*kept, 5));
    }
}

TEST(ReviewQueueRules, RefusalsQuoteWhatWasTypedOnlyForWordEdits) {
    const std::string stale =
        "The speaker labels changed outside this window, so that change was not saved. "
        "The window now shows the current labels.";
    EXPECT_EQ(ReviewQueueRules::staleRefusal(*rename()), stale);
    // Runs of spaces become one and the ends are trimmed before quoting. Text of spaces alone ends
    // up empty, and then the sentence about typing is left out.
    EXPECT_EQ(ReviewQueueRules::staleRefusal(*editWords("  a   b ")), stale + " What you typed: “a b”.");
    EXPECT_EQ(ReviewQueueRules::staleRefusal(*editWords("   ")), stale);

    const std::string closed = "The review closed before the speaker labels could be reread, so ";
    EXPECT_EQ(ReviewQueueRules::closedRefusal(*rename()), closed + "a change was not saved.");
    EXPECT_EQ(ReviewQueueRules::closedRefusal(*relabel()), closed + "a change was not saved.");
    EXPECT_EQ(ReviewQueueRules::closedRefusal(*editWords(" a  b")),
              closed + "an edit was not saved (what you typed: “a b”).");
    // Even with nothing to quote, a word edit is called an edit and not a change.
    EXPECT_EQ(ReviewQueueRules::closedRefusal(*editWords(" ")), closed + "an edit was not saved.");

    // Takes the typed text itself instead of an operation, and cleans it in the same way.
    EXPECT_EQ(ReviewQueueRules::waitingNote("x  y"),
              "The edit waits until the speaker labels are reread. What you typed: “x y”.");
    EXPECT_EQ(ReviewQueueRules::waitingNote(""), "The edit waits until the speaker labels are reread.");
}

TEST(ReviewQueueRules, AtCloseOnlyQueuedOperationsThatCannotRunAheadAreLeft) {
    const auto headRelabel = relabel();
    const auto edit = rename();
    const auto behindRelabel = relabel();
    const auto reread = reload();
    const auto rewrite = exports();
    const auto words = editWords("a");
    const auto runningEdit = rename();
    runningEdit->lifecycle = Operation::Lifecycle::running();
    const Queue queue = {runningEdit, headRelabel, edit, behindRelabel, reread, rewrite, words};
    // The running edit stands before the head relabel, but only queued ones
    // are left; the relabel behind a queued edit is.
    EXPECT_EQ(ReviewQueueRules::leftAtClose(queue), (Queue{headRelabel, edit, behindRelabel, words}));
    // With the running edit gone, nothing stands before the first relabel. It may run ahead and is
    // no longer left over, so four operations become three.
    const Queue withoutRunning = {headRelabel, edit, behindRelabel, reread, rewrite, words};
    EXPECT_EQ(ReviewQueueRules::leftAtClose(withoutRunning), (Queue{edit, behindRelabel, words}));
}

TEST(ReviewQueueRules, AnUndoEntryOnlyForAnUndoableChangeThatSavedSomething) {
    auto saved = rename();
    saved->batches = {"B1"};
    EXPECT_TRUE(ReviewQueueRules::leavesUndoEntry(*saved));
    auto words = editWords("a");
    // A word edit can be undone through its own record, so it earns an entry even though its
    // batches are empty.
    words->wordEdit = ReviewWordEditUndo{};
    EXPECT_TRUE(ReviewQueueRules::leavesUndoEntry(*words));
    EXPECT_FALSE(ReviewQueueRules::leavesUndoEntry(*rename())) << "nothing saved";
    auto undone = rename();
    undone->batches = {"B1"};
    undone->undone = true;
    EXPECT_FALSE(ReviewQueueRules::leavesUndoEntry(*undone));
    auto overtaken = rename();
    overtaken->batches = {"B1"};
    // Being overtaken rules out an entry in the same way as being undone, although a batch was
    // saved.
    overtaken->overtaken = true;
    EXPECT_FALSE(ReviewQueueRules::leavesUndoEntry(*overtaken));
    auto revertedFix = fixRevert();
    // A saved batch is not enough here: taking back a word fix is not itself a change that gets an
    // undo entry.
    revertedFix->batches = {"B1"};
    EXPECT_FALSE(ReviewQueueRules::leavesUndoEntry(*revertedFix));
}

// One journal line. Its action is the same in all lines, since the revert rule is tested on the
// ids, the batches and their order.
SpeakerEdit line(std::string id, std::optional<std::string> batch) {
    SpeakerEdit edit;
    edit.id = std::move(id);
    edit.batchID = std::move(batch);
    edit.action = {SpeakerEditAction::Rename{"S1", "Ann"}};
    return edit;
}

std::vector<std::string> revertedIDs(const std::vector<SpeakerEditAction>& actions) {
    std::vector<std::string> ids;
    // std::get throws for another kind of action, so this also checks that the rule returns
    // nothing but reverts.
    for (const auto& action : actions) ids.push_back(std::get<SpeakerEditAction::Revert>(action.value).editID);
    return ids;
}

TEST(ReviewQueueRules, RevertsGoFromTheLastBatchToTheFirstOverLinesStillApplied) {
    const std::vector<SpeakerEdit> journal = {line("E1", "B1"), line("E2", "B2"), line("E3", "B1"),
                                              line("E4", std::nullopt), line("E5", "B3")};
    // E5 is missing, so its batch B3 gives no revert although the line is in the journal.
    const std::set<std::string> applied = {"E1", "E2", "E3", "E4"};
    // B2 is the last batch and goes first with E2. Then comes B1 with E1 and E3, which keep their
    // journal order within the batch.
    EXPECT_EQ(revertedIDs(ReviewQueueRules::reverts({"B1", "B2"}, journal, applied)),
              (std::vector<std::string>{"E2", "E1", "E3"}));
    EXPECT_EQ(revertedIDs(ReviewQueueRules::reverts({"E4"}, journal, applied)), std::vector<std::string>{"E4"})
        << "a line without a batch is its own";
    EXPECT_TRUE(ReviewQueueRules::reverts({"B3"}, journal, applied).empty()) << "no longer in effect";
}

}  // namespace ReviewQueueRulesTests
}  // namespace auren
