/*
 * Runs review operations through the session's own runner on a session folder, its journal and the
 * people store, and checks what reaches the disk. Operations usually go through the queue and are
 * settled before the journal, the stored people and the shown labels are compared with their state
 * beforehand. Where a refusal by the runner itself is the point, a hand-made operation is run
 * outside the queue instead. The recurring rule is that a refused operation adds nothing, while a
 * saved one claims its journal lines as a batch that an undo can name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenMeetingTests/Workspace/Review/ReviewEditActions.hpp"
#include "AurenMeetingTests/Workspace/Review/RunningReview.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionRunnerTests {

namespace fs = std::filesystem;
using Operation = ReviewSession::Operation;
using testsupport::linkTo;
using testsupport::rename;
using testsupport::RunningReview;
using Failure = RunningReview::Failure;
using Kind = AurenError::Kind;

std::vector<testsupport::SpokenTurn> twoSpeakers() {
    return {{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
            {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}};
}

// Every regular file under the folders, with its bytes.
std::map<fs::path, std::string> filesUnder(const std::vector<fs::path>& folders) {
    // Keyed by path with the bytes as value, so two of these maps differ when a file was added,
    // removed or changed. A file rewritten with the same bytes does not show.
    std::map<fs::path, std::string> files;
    for (const fs::path& folder : folders) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            // 64 << 20 is 67,108,864 bytes, the limit for one read. A file that is gone by the
            // time it is read counts as empty.
            files[entry.path()] =
                AtomicFile::readIfPresent(entry.path(), 64 << 20, testsupport::testEnv()).value_or("");
        }
    }
    return files;
}

// Runs the operation through the session's own runner, outside the queue,
// and pumps until it ended; its failure, or none.
std::optional<Failure> ranAlone(RunningReview& fixture, const std::shared_ptr<Operation>& op) {
    // Going past the queue means the runner has to notice a stale or impossible operation by
    // itself.
    const auto running = launch(fixture.review.main, fixture.session->saves().run(op));
    // The main executor moves only when pumped, so each check first runs what is waiting there and
    // then looks whether the task has ended.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        fixture.review.main->runUntilIdle();
        return running.isFinished();
    }));
    try {
        running.get();
    } catch (...) {
        // No queue is there to finish the operation, so the failure is recorded on it here, where
        // failureOf reads it. After a success the operation is left unfinished.
        op->finish(std::current_exception());
        return RunningReview::failureOf(*op);
    }
    return std::nullopt;
}

// Loads the store anew on each call, so it sees what the last operation wrote. The name must match
// exactly, including its case.
std::optional<SpeakerProfile> named(const RunningReview& fixture, const std::string& name) {
    for (const SpeakerProfile& person : fixture.store().load().profiles) {
        if (person.displayName == name) return person;
    }
    return std::nullopt;
}

// The two places an edit could write to, the session folder and the people store, are compared as
// a whole, so a partial write before the refusal would show as well.
TEST(ReviewSessionRunner, AnEditQueuedBeforeLabelsChangedOutsideIsRefusedBeforeAnyFileIsTouched) {
    const std::string stale(ReviewSession::changedElsewhere);
    // Covers words 1 up to but not including 2 of "one two three four", so "deux" would replace
    // "two".
    const TranscriptWordEdit::Request typed{"seg-T1", 1, 2, "deux"};
    struct Case {
        const char* what;
        Operation::Kind kind;
        std::string expected;
    };
    // The refusal is the same sentence for each kind, but a word edit adds the text that was
    // typed, which would otherwise be lost to the user. The link names a new person so that
    // creating one too early would show up in the people store.
    const std::vector<Case> cases{
        {"a speaker edit", Operation::Edit{{rename("S1", "Cy")}}, stale},
        {"a link", Operation::Link{"S1", ProfileTarget::newPerson("Cy"), true, true}, stale},
        {"an assigned person", Operation::AssignPerson{rename("S2", "Ann"), "S2", "P1", true}, stale},
        {"Confirm All", Operation::ConfirmAll{true, {{"S1", "P1"}}}, stale},
        {"This is me", Operation::MarkSelf{"S1", true}, stale},
        {"a fix revert", Operation::RevertWordFix{{"seg-T1", 0}}, stale},
        {"a word edit", Operation::EditWords{typed, {}}, stale + TranscriptWordEdit::typedNote("deux")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningReview fixture(twoSpeakers());
        fixture.open();
        // With exports owed, a runner that rewrote them before checking the version would have
        // work to do and could change the folder.
        fixture.state().exports->pending = true;
        const auto before = filesUnder({fixture.review.meeting().session(), fixture.store().directory()});
        // With the saved version at v, labels count as changed outside at v + 1. The operation
        // below is made at v, so it is older than that change.
        fixture.editQueue().setExternalVersion(fixture.editQueue().savedVersion() + 1);
        const auto op = Operation::make(c.kind, fixture.editQueue().savedVersion(), "R1");

        EXPECT_EQ(ranAlone(fixture, op), (Failure{Kind::unavailable, c.expected}));

        EXPECT_EQ(filesUnder({fixture.review.meeting().session(), fixture.store().directory()}), before);
        EXPECT_TRUE(op->batches.empty());
    }
}

// A link writes to two places, the people store and the journal. The cases check that a person is
// created only when no one fits, does not remain after a refusal, and does remain once the link is
// in the journal, even if a later step fails.
TEST(ReviewSessionRunner, ALinkGoesToThePersonItNamesCreatingOnlyWhomItMustAndKeepingOnlyWhatWasSaved) {
    struct Case {
        const char* what;
        Operation::Link link;
        std::optional<std::string> addedBeforeRun;  // a person of this name added after opening, as P3
        bool alreadyLinked = false;                 // S1 is P1 "Ann" on disk already
        bool exportsBroken = false;                 // the save's exports cannot be rewritten
        std::optional<Kind> failure;
        std::optional<std::string> linkedTo;        // the person S1's saved link names
        std::set<std::string> peopleAfter;          // by name
        // A link that changes something adds two lines; one that is refused or already in place
        // adds none.
        std::size_t linesAdded = 0;
    };
    // The typed "cy" finds "Cy", who was added after the review opened, so names are compared
    // without regard to case and against the store as it is when the link runs. S9 is no speaker
    // of this session, so its link is refused and "Dana" must not stay behind.
    const std::vector<Case> cases{
        {"a typed name that now exists", {"S1", ProfileTarget::newPerson("cy"), false, true}, "Cy", false, false,
         std::nullopt, "P3", {"Ann", "Bo", "Cy"}, 2},
        {"a new person", {"S1", ProfileTarget::newPerson("Dana"), false, false}, std::nullopt, false, false,
         std::nullopt, std::nullopt, {"Ann", "Bo", "Dana"}, 2},
        {"a link that changes nothing", {"S1", ProfileTarget::existing("P1"), false, false}, std::nullopt, true,
         false, std::nullopt, "P1", {"Ann", "Bo"}, 0},
        {"a refused link", {"S9", ProfileTarget::newPerson("Dana"), false, false}, std::nullopt, false, false,
         Kind::invalidInput, std::nullopt, {"Ann", "Bo"}, 0},
        {"a link saved but not finished", {"S1", ProfileTarget::newPerson("Dana"), false, false}, std::nullopt,
         false, true, Kind::incomplete, std::nullopt, {"Ann", "Bo", "Dana"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningReview fixture(twoSpeakers());
        // Written before the review opens, so it belongs to the labels the review starts from and
        // is not a change from outside.
        if (c.alreadyLinked) fixture.review.meeting().journal({linkTo("S1", "P1"), rename("S1", "Ann")}, "B0");
        fixture.open();
        // Added after the review was opened, so the runner finds this person only if it looks at
        // the current store.
        if (c.addedBeforeRun) {
            fixture.store().update([&](SpeakerProfileDatabase& database) {
                database.profiles.push_back(
                    testsupport::samplePerson("P3", *c.addedBeforeRun, {}, testsupport::labelledSessionMade));
            });
        }
        // A plain file in place of the folder makes rewriting the exports fail, while the journal
        // and the people store can still be written. The link is therefore saved and ends as
        // incomplete.
        if (c.exportsBroken) {
            const fs::path exports = SessionPaths::exports(fixture.review.meeting().session());
            fs::remove_all(exports);
            testsupport::writeFile(exports, "a file where the folder belongs");
        }
        // Counted after the preparation above, so the lines of B0 are not taken for lines of the
        // link.
        const std::size_t lines = fixture.journal().size();

        const auto op = fixture.queue(c.link);
        ASSERT_TRUE(fixture.settle(op));

        const auto failure = RunningReview::failureOf(*op);
        EXPECT_EQ(failure ? failure->kind : std::nullopt, c.failure) << (failure ? failure->sentence : "");
        std::set<std::string> people;
        for (const SpeakerProfile& person : fixture.store().load().profiles) {
            people.insert(person.displayName);
            EXPECT_FALSE(person.provisional.value_or(false)) << person.displayName << " is taken up";
        }
        EXPECT_EQ(people, c.peopleAfter);
        const auto journal = fixture.journal();
        EXPECT_EQ(journal.size(), lines + c.linesAdded);
        // The id of a newly created person is not known in advance, so those cases leave this
        // empty and rely on the names and the number of lines.
        if (c.linkedTo) {
            // Searched from the end, because new lines are appended and the latest link is the one
            // that counts.
            const auto link = std::find_if(journal.rbegin(), journal.rend(), [](const SpeakerEdit& line) {
                return std::holds_alternative<SpeakerEditAction::LinkProfile>(line.action.value);
            });
            ASSERT_NE(link, journal.rend());
            EXPECT_EQ(std::get<SpeakerEditAction::LinkProfile>(link->action.value).profileID, *c.linkedTo);
        }
        if (c.alreadyLinked) {
            const auto ann = named(fixture, "Ann");
            ASSERT_TRUE(ann);
            // Repeating a link adds no journal line, yet it still counts as a use of the person.
            EXPECT_GT(ann->lastUsedAt, testsupport::labelledSessionMade) << "the store still records the use";
        }
    }
}

TEST(ReviewSessionRunner, AnAssignedPersonNoLongerKnownIsRefusedAndAKnownOneIsLinkedAfterTheNewSpeaker) {
    // P2 is in the people store and P9 is not.
    for (const std::string personID : {"P2", "P9"}) {
        SCOPED_TRACE(personID);
        RunningReview fixture(twoSpeakers());
        fixture.open();
        const std::size_t lines = fixture.journal().size();
        // Moves turn T2 to a speaker that does not exist yet, under an id chosen by the test so
        // that the link can refer to it.
        const SpeakerEditAction create{SpeakerEditAction::NewSpeaker{"user:NEW", "Bo", {"T2"}}};

        const auto op = fixture.queue(Operation::AssignPerson{create, "user:NEW", personID, false});
        ASSERT_TRUE(fixture.settle(op));

        const auto journal = fixture.journal();
        // The person is checked before anything is written. If the new speaker were journalled
        // first, a refusal would leave it behind without its person.
        if (personID == "P9") {
            const auto failure = RunningReview::failureOf(*op);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind, Kind::invalidInput) << failure->sentence;
            EXPECT_EQ(journal.size(), lines);
            continue;
        }
        EXPECT_EQ(RunningReview::failureOf(*op), std::nullopt);
        // The line that creates the speaker must come before the link, which refers to "user:NEW".
        // The lines share one batch, so undoing the assignment takes back the speaker together
        // with the link.
        ASSERT_EQ(journal.size(), lines + 3);
        EXPECT_EQ(journal[lines].action, create);
        EXPECT_EQ(journal[lines + 1].action, linkTo("user:NEW", "P2"));
        EXPECT_EQ(op->batches.size(), 1u) << "claimed as the assignment's batch";
    }
}

TEST(ReviewSessionRunner, ConfirmAllAndThisIsMeLinkTheirSpeakersInOneBatchClaimedAsTheirs) {
    {
        RunningReview fixture(twoSpeakers());
        fixture.open();
        // Two speakers are confirmed by one operation, yet it claims one batch, so a single undo
        // covers both links.
        const auto op = fixture.queue(Operation::ConfirmAll{false, {{"S1", "P1"}, {"S2", "P2"}}});
        ASSERT_TRUE(fixture.settle(op));
        EXPECT_EQ(RunningReview::failureOf(*op), std::nullopt);
        EXPECT_EQ(op->batches.size(), 1u);
        EXPECT_EQ(fixture.session->shown().speaker("S1")->profileID, "P1");
        EXPECT_EQ(fixture.session->shown().speaker("S2")->profileID, "P2");
    }
    {
        RunningReview fixture(twoSpeakers());
        fixture.open();
        const auto op = fixture.queue(Operation::MarkSelf{"S2", false});
        ASSERT_TRUE(fixture.settle(op));
        EXPECT_EQ(RunningReview::failureOf(*op), std::nullopt);
        EXPECT_EQ(op->batches.size(), 1u);
        // The test does not fix who the user is; it looks up the person the store marks as self
        // and expects S2 to be linked to that id.
        std::optional<std::string> self;
        for (const SpeakerProfile& person : fixture.store().load().profiles) {
            if (person.isSelf) self = person.id;
        }
        ASSERT_TRUE(self);
        EXPECT_EQ(fixture.session->shown().speaker("S2")->profileID, self);
    }
}

TEST(ReviewSessionRunner, AnUndoTakesBackTheNewerBatchFirstAndRefusesAChangeWhoseLabelsWereNotReread) {
    {
        RunningReview fixture(twoSpeakers());
        fixture.open();
        const auto first = fixture.queue(Operation::Edit{{rename("S1", "Cy")}}, {rename("S1", "Cy")});
        const auto second = fixture.queue(Operation::Edit{{rename("S2", "Dee")}}, {rename("S2", "Dee")});
        // The queue runs its operations in turn, so once the second has settled the first has
        // ended too.
        ASSERT_TRUE(fixture.settle(second));
        ASSERT_EQ(first->batches.size(), 1u);
        ASSERT_EQ(second->batches.size(), 1u);
        // Maps the lines to their batches before the undo adds its own. A line without a batch
        // stands under its own id.
        std::map<std::string, std::string> batchOfEdit;
        for (const SpeakerEdit& line : fixture.journal()) batchOfEdit[line.id] = line.batchID.value_or(line.id);
        const std::size_t lines = fixture.journal().size();

        // The batches are named oldest first on purpose: the runner has to turn the order round
        // itself.
        const auto undo = fixture.queue(Operation::Undo{Operation::UndoTarget::saved(
            {0, {first->batches.front(), second->batches.front()}, std::nullopt})});
        ASSERT_TRUE(fixture.settle(undo));

        EXPECT_EQ(RunningReview::failureOf(*undo), std::nullopt);
        std::vector<std::string> undoneBatches;
        const auto journal = fixture.journal();
        // Looks at the lines the undo appended and no others. Each must be a revert, and the map
        // leads from the edit it names back to that edit's batch.
        for (std::size_t i = lines; i < journal.size(); ++i) {
            const auto* revert = std::get_if<SpeakerEditAction::Revert>(&journal[i].action.value);
            ASSERT_TRUE(revert);
            undoneBatches.push_back(batchOfEdit.at(revert->editID));
        }
        EXPECT_EQ(undoneBatches, (std::vector<std::string>{second->batches.front(), first->batches.front()}));
        EXPECT_EQ(fixture.session->shown().speaker("S1")->explicitName, std::nullopt);
    }
    const std::string unread = "The change was saved, but the window could not reread the speaker labels: gone. "
                               "The review is read-only until they are reread.";
    // When the session has recorded why the labels were not reread, the refusal repeats that
    // sentence; when it has not, a general one takes its place.
    for (const std::optional<std::string>& problem : {std::optional<std::string>(unread), std::optional<std::string>()}) {
        RunningReview fixture(twoSpeakers());
        fixture.open();
        // Stands for a change that is on disk but was never read back. The review does not know
        // its lines, so an undo could not tell what to revert and must be refused without writing.
        const auto saved = Operation::make(Operation::Edit{{rename("S1", "Cy")}}, 0, "R1");
        saved->batches = {"B-unread"};
        saved->savedUnreloaded = true;
        fixture.state().reloadProblem = problem;
        const std::size_t lines = fixture.journal().size();

        const auto undo = Operation::make(Operation::Undo{Operation::UndoTarget::operation(saved)}, 0, "R1");
        EXPECT_EQ(ranAlone(fixture, undo),
                  (Failure{Kind::unavailable, problem.value_or("The speaker labels could not be reread. The review "
                                                               "is read-only until they are reread.")}));
        EXPECT_EQ(fixture.journal().size(), lines);
    }
}

TEST(ReviewSessionRunner, TheSessionsRunnerRereadsTheLabelsAndRewritesTheExports) {
    RunningReview fixture(twoSpeakers());
    fixture.review.meeting().close();
    fixture.open();
    // Written behind the open review, which goes on showing the old name until the reload has run.
    fixture.review.meeting().journal({rename("S2", "Bo")});
    const auto version = fixture.editQueue().savedVersion();

    const auto reload = fixture.queue(Operation::Reload{});
    ASSERT_TRUE(fixture.settle(reload));
    EXPECT_EQ(RunningReview::failureOf(*reload), std::nullopt);
    // Adopting the labels once raises the version by exactly one.
    EXPECT_EQ(fixture.editQueue().savedVersion(), version + 1);
    EXPECT_EQ(fixture.session->shown().speaker("S2")->explicitName, "Bo");

    // Marked as owed by hand, so the cleared flag at the end can come only from the exports
    // operation.
    fixture.state().exports->pending = true;
    const auto exports = fixture.queue(Operation::Exports{});
    ASSERT_TRUE(fixture.settle(exports));
    EXPECT_EQ(RunningReview::failureOf(*exports), std::nullopt);
    EXPECT_FALSE(fixture.state().exports->pending);
}

}  // namespace ReviewSessionRunnerTests
}  // namespace auren
