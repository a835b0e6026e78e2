#pragma once

// A spoken meeting (SpokenReview.hpp) opened as a review whose queue the
// real queue engine runs, made with a runner that hands speaker edits, links
// and undos to the review's own savers, as the engine's runner does: edits
// claimed by their asked actions, links by ReviewSaveRules::linkClaim, undos batch by batch
// from the last. A link runs `change`.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueEngine.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "ReviewEditActions.hpp"
#include "SpokenReview.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::testsupport {

inline Task<void> runSaving(ReviewSaves::PeopleChange change, std::shared_ptr<ReviewSession> session,
                            std::shared_ptr<ReviewOperation> op) {
    using Operation = ReviewOperation;
    if (const auto* edit = std::get_if<Operation::Edit>(&op->kind)) {
        const std::vector<SpeakerEditAction> asked = edit->actions;
        Operation::Claim claim = [asked](const std::vector<SpeakerEdit>& lines) {
            std::vector<SpeakerEditAction> saved;
            for (const SpeakerEdit& line : lines) saved.push_back(line.action);
            return SpeakerEditor::saved(saved, asked);
        };
        Task<void> saving = session->saves().saveEdit({.actions = asked,
                                               .op = op,
                                               .requireCompleteJournal = edit->requireCompleteJournal,
                                               .matching = std::move(claim)});
        co_await std::move(saving);
        co_return;
    }
    if (const auto* link = std::get_if<Operation::Link>(&op->kind)) {
        Task<void> saving =
            session->saves().savePeopleChange({.op = op,
                                       .matching = ReviewSaveRules::linkClaim(link->speakerID, std::nullopt),
                                       .learn = link->learnVoice,
                                       .change = std::move(change)});
        co_await std::move(saving);
        co_return;
    }
    if (const auto* undo = std::get_if<Operation::Undo>(&op->kind)) {
        std::vector<std::string> batches;
        if (const auto* entry = std::get_if<ReviewUndoEntry>(&undo->target.value)) {
            batches = entry->batches;
        } else {
            batches = std::get<std::shared_ptr<Operation>>(undo->target.value)->batches;
        }
        for (auto batch = batches.rbegin(); batch != batches.rend(); ++batch) {
            Task<void> undoing = session->saves().undoBatch(*batch, op);
            co_await std::move(undoing);
        }
        co_return;
    }
    throw AurenError::unavailable("This change is not saved by the test's runner.");
}

// The people change of a link of S1 to P1 ("Ann"): a linkProfile and a
// rename saved in one "app" batch, P1 left for a later sample sync; then
// `after` (which may throw) runs.
inline ReviewSaves::PeopleChange linkingS1(std::function<void()> after = {}) {
    return [after](const std::filesystem::path& session, const SpeakerProfileStore& store,
                   const std::shared_ptr<VoiceSampleExtractor>&, DeferredSamples& deferred) {
        const ReviewSession::Loaded loaded = ReviewReading::load(session, store, testsupport::testEnv());
        SpeakerEditor::SaveOptions options{.env = testsupport::testEnv()};
        options.profileNames = loaded.profileNames;
        options.profiles = &store;
        const SpeakerEditResult result = SpeakerEditor::apply({linkTo("S1", "P1"), rename("S1", "Ann")},
                                                              *loaded.snapshot.projection, session, "app", false,
                                                              options);
        deferred.setLinkedPeople({"P1"});
        if (after) after();
        return result.snapshot;
    };
}

class SavingReview {
public:
    SpokenReview review;
    // Its runner reads `change` when an operation runs.
    std::shared_ptr<ReviewQueueEngine> engine = ReviewQueueEngine::make(
        ReviewRunner([this](std::shared_ptr<ReviewSession> saving, std::shared_ptr<ReviewOperation> op) {
            return runSaving(change, std::move(saving), std::move(op));
        }));
    std::shared_ptr<ReviewSession> session;
    ReviewSaves::PeopleChange change;  // what a link operation runs

    explicit SavingReview(const std::vector<SpokenTurn>& turns) : review(turns) {}
    // An export rewrite still waiting on the manual clock is stopped, so
    // that its sleep does not outlive the test.
    ~SavingReview() {
        if (!session || !session->state().exports->timer) return;
        session->state().exports->timer->cancel();
        review.main->runUntilIdle();
    }
    SavingReview(const SavingReview&) = delete;
    SavingReview& operator=(const SavingReview&) = delete;

    // Opens the review of what the meeting holds now; `people`: with a
    // people store that knows P1 "Ann" and P2 "Bo".
    ReviewSession& open(bool people = false) {
        review.meeting().close();
        const SpeakerProfileStore store(store_.path(), testsupport::testEnv());
        store.update([](SpeakerProfileDatabase& database) {
            database.profiles.push_back(samplePerson("P1", "Ann", {}, labelledSessionMade));
            database.profiles.push_back(samplePerson("P2", "Bo", {}, labelledSessionMade));
        });
        ReviewSession::Services services{.main = review.main, .engine = engine, .timer = review.timer,
                                         .session = review.meeting().session(), .env = SystemEnv::host()};
        if (people) services.profiles = store;
        services.analyseVoices = false;
        session = ReviewSession::make(std::move(services), ReviewReading::load(review.meeting().session(), store, testsupport::testEnv()));
        return *session;
    }
    ReviewSession::State& state() { return session->state(); }
    ReviewEditQueue& editQueue() { return session->editQueue(); }
    SpeakerProfileStore store() const { return SpeakerProfileStore(store_.path(), testsupport::testEnv()); }

    std::shared_ptr<ReviewOperation> queue(ReviewOperation::Kind kind, std::vector<SpeakerEditAction> shown = {}) {
        return session->queued(std::move(kind), std::move(shown));
    }
    std::shared_ptr<ReviewOperation> edit(std::vector<SpeakerEditAction> actions) {
        return queue(ReviewOperation::Edit{actions}, actions);
    }
    std::shared_ptr<ReviewOperation> link(std::string speakerID, std::string personID, bool learn = true) {
        return queue(ReviewOperation::Link{std::move(speakerID), ProfileTarget::existing(std::move(personID)), learn});
    }
    // Pumps the main executor until the operation finished (false after 30 s).
    bool settle(const std::shared_ptr<ReviewOperation>& op) {
        return waitUntil([&] {
            review.main->runUntilIdle();
            return op->lifecycle.isFinished() && !editQueue().draining();
        });
    }
    // The operation's error, or none for success.
    static std::optional<std::string> errorOf(const ReviewOperation& op) {
        if (!op.result || !*op.result) return std::nullopt;
        return errorDescription(*op.result);
    }
    // The journal as it is on disk.
    std::vector<SpeakerEdit> journal() {
        return ReviewReading::load(review.meeting().session(), std::nullopt, testsupport::testEnv()).snapshot.journal.edits;
    }
    std::string logPrefix() { return "Session " + review.meeting().id() + ": "; }

private:
    TemporaryFolder store_;
};

}  // namespace auren::testsupport
