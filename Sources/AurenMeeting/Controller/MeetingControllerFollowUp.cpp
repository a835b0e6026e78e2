// The meeting controller around finished meetings: the automatic relabel of
// a recent meeting whose speaker labelling did not complete, the check of
// the saved labels before a finished meeting claims ready speakers, and the
// offer to name the speakers of the meeting labelled last.
#include "AurenMeeting/Controller/MeetingController.hpp"

#include <exception>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Controller/AutoRelabelPlan.hpp"
#include "AurenMeeting/Controller/NamingOfferChoice.hpp"
#include "AurenMeeting/Launch/MeetingLog.hpp"
#include "AurenMeeting/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Speakers/SavedSpeakerState.hpp"

namespace auren {

// MARK: - Off the main executor

Task<std::vector<SessionSummary>> MeetingController::listOffMain(SessionLister lister, std::filesystem::path root,
                                                                 Date at, std::shared_ptr<SessionCatalogCache> cache) {
    // The job holds its own lister, root and shared cache and never touches the controller, which
    // may be destroyed while the listing runs. Sharing ownership of the cache keeps the raw
    // pointer given to the lister valid until the job ends.
    auto work = [lister = std::move(lister), root = std::move(root), at, cache = std::move(cache)](std::stop_token) {
        return lister(root, at, cache.get());
    };
    // An error of the listing itself lands here too and reads as an empty list, so callers go on
    // as if there were no meetings. relabelCheck depends on that: relabelListed still runs and
    // frees relabelling_.
    try {
        Task<std::vector<SessionSummary>> listing = offload(std::move(work));
        co_return co_await std::move(listing);
    } catch (const std::exception&) {
        co_return std::vector<SessionSummary>{};  // the pool is shutting down
    }
}

// Answers false for every std::exception, so a folder whose labels cannot be read is reported as
// not ready instead of failing the coroutine that waits for it.
Task<bool> MeetingController::labelsReadyOffMain(std::function<bool(const std::filesystem::path&)> read,
                                                 std::filesystem::path session) {
    auto work = [read = std::move(read), session = std::move(session)](std::stop_token) { return read(session); };
    try {
        Task<bool> reading = offload(std::move(work));
        co_return co_await std::move(reading);
    } catch (const std::exception&) {
        co_return false;  // the pool is shutting down, or the labels cannot be told
    }
}

bool MeetingController::speakerLabelsReady(const std::filesystem::path& session) {
    return SavedSpeakerState::read(session).labelsReady();
}

// MARK: - Persistence

RelabelAttempts MeetingController::loadAttempts() const {
    // The load and the save function are tested separately, so they must be set as a pair. With
    // only one of them set, counts would be saved in one place and read from another.
    return loadRelabelAttempts_ ? loadRelabelAttempts_() : attemptsInMemory_;
}

void MeetingController::saveAttempts(const RelabelAttempts& attempts) {
    if (saveRelabelAttempts_) {
        saveRelabelAttempts_(attempts);
    } else {
        attemptsInMemory_ = attempts;
    }
}

DismissedOffers MeetingController::loadDismissed() const {
    return loadDismissedOffers_ ? loadDismissedOffers_() : dismissedInMemory_;
}

void MeetingController::saveDismissed(const DismissedOffers& offers) {
    if (saveDismissedOffers_) {
        saveDismissedOffers_(offers);
    } else {
        dismissedInMemory_ = offers;
    }
}

// MARK: - Automatic relabel

void MeetingController::runAutoRelabel() {
    // Stamped before the guards, so a call that is turned away below still counts as the latest
    // run.
    lastRelabel_ = timer_->now();
    if (!maintenance_ || relabelling_ || !reducer_.state().is<MeetingState::Idle>() || !modelsInstalled_()) return;
    // Set before the launch, so a second call is refused while the listing is still in flight.
    // From here each way out of relabelListed must clear the flag or leave that to
    // autoRelabelEnded; a missed one would stop automatic relabelling for the life of the
    // controller.
    relabelling_ = true;
    auren::launch(main_, relabelCheck(weak_from_this(), now_()));
}

Task<void> MeetingController::relabelCheck(std::weak_ptr<MeetingController> weak, Date checkedAt) {
    // Filled inside the block that holds the strong pointer but awaited outside it, so a slow
    // listing does not keep the controller alive. If the controller is gone by either lock, the
    // check just ends.
    std::optional<Task<std::vector<SessionSummary>>> listing;
    if (const auto self = weak.lock()) {
        listing.emplace(listOffMain(self->listSessions_, self->root_, checkedAt, self->catalogCache_));
    } else {
        co_return;
    }
    const std::vector<SessionSummary> rows = co_await std::move(*listing);
    if (const auto self = weak.lock()) self->relabelListed(rows, checkedAt);
}

// Continues the check with the finished listing. Uses, reviews, models and meeting state are all
// read anew, because any of them may have changed since runAutoRelabel tested its guards; only
// checkedAt still tells when the check began.
void MeetingController::relabelListed(const std::vector<SessionSummary>& rows, Date checkedAt) {
    AutoRelabelPlan::Request request;
    request.listed = rows;
    request.excluded = sessionsUnderReview_();
    for (const auto& [id, use] : sessionsInUse_) request.excluded.insert(id);
    request.attempts = loadAttempts();
    request.modelsInstalled = modelsInstalled_();
    request.meetingActive = !reducer_.state().is<MeetingState::Idle>();
    request.now = now_();
    request.checkedAt = checkedAt;
    const AutoRelabelPlan plan = AutoRelabelPlan::make(request);
    if (!plan.meeting) {
        relabelling_ = false;
        return;
    }
    const std::string sessionID = plan.meeting->id;
    RelabelAttempts attempts = plan.attempts;
    // The assignment below would overwrite the use of another holder, so a meeting already taken
    // is left alone. No labelling was started, so its attempt count is not raised.
    if (sessionsInUse_.contains(sessionID)) {
        relabelling_ = false;
        saveAttempts(attempts);
        return;
    }
    // Claimed before the process starts, so the end handler has a use to remove and beginUsing
    // refuses this meeting meanwhile.
    sessionsInUse_[sessionID] = relabelDoing;
    onSessionsInUseChanged_();

    std::weak_ptr<MeetingController> weak = weak_from_this();
    // Holds the controller weakly, because the process may outlive it; the end is then ignored.
    auto ended = [weak, sessionID](std::int32_t status) {
        if (const auto self = weak.lock()) self->autoRelabelEnded(sessionID, status);
    };
    try {
        // Both outputs discarded: the labelling leaves its outcome in the session folder.
        maintenance_->run({"session", "diarize", plan.meeting->directory.string(), "--json"}, std::nullopt,
                          std::nullopt, std::move(ended));
    } catch (const std::exception& error) {
        meetingLog().error("Session %{public}s: automatic relabel could not start (%{public}s): %{private}s",
                           {sessionID, ProcessSpawner::logCategory(error), std::string(error.what())});
        // Undoes the claim when no process was started. The flag is cleared before removeUse,
        // whose callbacks may look at this state. The count was not raised yet: a meeting with one
        // attempt still has one after a failed start.
        relabelling_ = false;
        removeUse(sessionID);
        saveAttempts(attempts);
        return;
    }
    // Counted at the start and not at the end, so a labelling that fails or is cut short uses up
    // an attempt as well. A stored count of 1 becomes 2 here, and 2 is what gets logged and saved.
    const std::int64_t attempt = attempts[sessionID] + 1;
    attempts[sessionID] = attempt;
    relabellingSessionID_ = sessionID;
    onAutoRelabel_(sessionID, true);
    meetingLog().notice("Session %{public}s: relabelling automatically (attempt %{public}ld)",
                        {sessionID, std::to_string(attempt)});
    saveAttempts(attempts);
}

// Frees the automatic relabel whatever the status, which is only logged. removeUse comes last
// because it also refreshes the naming offer, and by then the relabel no longer shows as running.
void MeetingController::autoRelabelEnded(const std::string& sessionID, std::int32_t status) {
    meetingLog().notice("Session %{public}s: automatic relabel ended with %{public}d",
                        {sessionID, std::to_string(status)});
    relabelling_ = false;
    relabellingSessionID_.reset();
    onAutoRelabel_(sessionID, false);
    removeUse(sessionID);
}

// MARK: - Saved labels

LaunchedTask<bool> MeetingController::labellingCommandEnded(const std::filesystem::path& session, std::int32_t code) {
    // This coroutine captures nothing and takes all it needs by value. Parameters are kept in the
    // coroutine's frame, while captures would be lost with the lambda object when this method
    // returns.
    auto answer = [](std::function<bool(const std::filesystem::path&)> read, std::filesystem::path folder,
                     bool readsLabels) -> Task<bool> {
        // With code 1, for example, the answer is false without reading the folder; with 3 the
        // saved labels decide.
        if (!readsLabels) co_return false;
        Task<bool> reading = labelsReadyOffMain(std::move(read), std::move(folder));
        co_return co_await std::move(reading);
    };
    // 0: done; 3: partly done. Any other end leaves no labels to claim.
    return auren::launch(main_, answer(labelsReady_, session, code == 0 || code == 3));
}

void MeetingController::finishOnceLabelsChecked(const std::string& sessionID, const std::string& summary) {
    auren::launch(main_, labelsChecked(weak_from_this(), sessionID, summary));
}

// The strings are taken by value because they are used after the suspension, when the references
// given to finishOnceLabelsChecked may no longer be valid.
Task<void> MeetingController::labelsChecked(std::weak_ptr<MeetingController> weak, std::string sessionID,
                                            std::string summary) {
    std::optional<Task<bool>> reading;
    if (const auto self = weak.lock()) {
        reading.emplace(labelsReadyOffMain(self->labelsReady_, self->sessionURL(sessionID)));
    } else {
        co_return;
    }
    const bool ready = co_await std::move(*reading);
    const auto self = weak.lock();
    if (!self) co_return;
    // Sent also when the labels are not ready, with `ready` false; the check delays the finish but
    // does not prevent it.
    self->onEffect_(MeetingEffect::Finished{sessionID, summary, ready});
    self->refreshNamingOffer();
}

// MARK: - Naming offer

void MeetingController::refreshNamingOffer() {
    // Each refresh takes a new number, so only the latest may set the offer. If refreshes 4 and 5
    // are both listing, 4 finds the counter at 5 when it returns and drops its rows, whichever
    // finishes first.
    offerGeneration_ += 1;
    auren::launch(main_, offerRefresh(weak_from_this(), offerGeneration_, now_()));
}

Task<void> MeetingController::offerRefresh(std::weak_ptr<MeetingController> weak, std::uint64_t generation,
                                           Date refreshedAt) {
    std::optional<Task<std::vector<SessionSummary>>> listing;
    if (const auto self = weak.lock()) {
        listing.emplace(listOffMain(self->listSessions_, self->root_, refreshedAt, self->catalogCache_));
    } else {
        co_return;
    }
    const std::vector<SessionSummary> rows = co_await std::move(*listing);
    const auto self = weak.lock();
    // A newer refresh, or a withdrawal, has moved on.
    if (!self || self->offerGeneration_ != generation) co_return;
    self->offerListed(rows, refreshedAt);
}

void MeetingController::offerListed(const std::vector<SessionSummary>& rows, Date refreshedAt) {
    const NamingOfferChoice choice = NamingOfferChoice::make(rows, loadDismissed(), refreshedAt);
    if (choice.dismissedChanged) saveDismissed(choice.dismissed);
    setNamingOffer(choice.offer);
}

void MeetingController::setNamingOffer(const std::optional<NamingOffer>& offer) {
    // An unchanged offer sends no effect, so repeated refreshes do not announce the same meeting
    // again.
    if (offer == namingOffer_) return;
    // Stored before the effect is sent, so a handler that asks for the offer sees the new one.
    // Replacing one offer by another sends only OfferNaming; ClearNamingOffer is for an offer that
    // goes without a successor.
    const std::optional<NamingOffer> old = std::exchange(namingOffer_, offer);
    if (offer) {
        onEffect_(MeetingEffect::OfferNaming{offer->sessionID, offer->name});
    } else if (old) {
        onEffect_(MeetingEffect::ClearNamingOffer{old->sessionID});
    }
}

// Does nothing unless this very meeting is on offer. The dismissal is recorded with the offer's
// runID, so it has to be saved before setNamingOffer clears the offer it is read from.
void MeetingController::withdrawNamingOffer(const std::string& sessionID) {
    if (!namingOffer_ || namingOffer_->sessionID != sessionID) return;
    DismissedOffers dismissed = loadDismissed();
    dismissed[sessionID] = namingOffer_->runID;
    saveDismissed(dismissed);
    offerGeneration_ += 1;  // a refresh in flight is dropped
    setNamingOffer(std::nullopt);
}

}  // namespace auren
