/*
 * Reads a session's saved labels on the worker pool and brings a yes or no back to the main
 * executor. Both labellingCommandEnded() and finishOnceChecked() go through readOffMain(), where a
 * read that throws counts as not ready. Only the second needs this object again after the read, to
 * tell the result, and does nothing if it is gone by then.
 */
#include "AurenMeeting/Workspace/Controller/LabelsReadyCheck.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Workspace/Speakers/SavedSpeakerState.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

// The default reader keeps a reference to the SystemEnv, which must therefore outlive the reads.
LabelsReadyCheck::LabelsReadyCheck(Setup setup)
    : main_(std::move(setup.main)),
      root_(std::move(setup.root)),
      labelsReady_(setup.labelsReady ? std::move(setup.labelsReady)
                                     : [env = setup.env](const std::filesystem::path& session) {
                                           return speakerLabelsReady(session, env);
                                       }),
      onEffect_(std::move(setup.onEffect)),
      namingOffers_(std::move(setup.namingOffers)) {}

bool LabelsReadyCheck::speakerLabelsReady(const std::filesystem::path& session, const SystemEnv& env) {
    return SavedSpeakerState::read(session, env).labelsReady();
}

Task<bool> LabelsReadyCheck::readOffMain(std::function<bool(const std::filesystem::path&)> read,
                                         std::filesystem::path session) {
    auto work = [read = std::move(read), session = std::move(session)](std::stop_token) { return read(session); };
    try {
        Task<bool> reading = offload(std::move(work));
        co_return co_await std::move(reading);
    } catch (const std::exception&) {
        co_return false;  // the pool is shutting down, or the labels cannot be told
    }
}

LaunchedTask<bool> LabelsReadyCheck::labellingCommandEnded(const std::filesystem::path& session, std::int32_t code) {
    // Captures nothing on purpose of lifetime: a coroutine's parameters are copied into its frame,
    // while a lambda's captures end with the lambda object, here before the task does.
    auto answer = [](std::function<bool(const std::filesystem::path&)> read, std::filesystem::path folder,
                     bool readsLabels) -> Task<bool> {
        if (!readsLabels) co_return false;
        Task<bool> reading = readOffMain(std::move(read), std::move(folder));
        co_return co_await std::move(reading);
    };
    // 0: done; 3: partly done. Any other end leaves no labels to claim.
    const bool readsLabels = code == 0 || code == 3;
    return auren::launch(main_, answer(labelsReady_, session, readsLabels));
}

void LabelsReadyCheck::finishOnceChecked(const std::string& sessionID, const std::string& summary) {
    auren::launch(main_, checked(weak_from_this(), sessionID, summary));
}

Task<void> LabelsReadyCheck::checked(std::weak_ptr<LabelsReadyCheck> weak, std::string sessionID,
                                     std::string summary) {
    std::optional<Task<bool>> reading;
    // The reader and the folder are copied while the object is held; the hold ends before the
    // wait.
    if (const auto self = weak.lock()) {
        reading.emplace(readOffMain(self->labelsReady_, SessionPaths::folder(sessionID, self->root_)));
    } else {
        co_return;
    }
    const bool ready = co_await std::move(*reading);
    const auto self = weak.lock();
    if (!self) co_return;
    // Told before the refresh, so the end of the meeting comes ahead of a naming offer for it.
    self->onEffect_(MeetingEffect::Finished{.sessionID = sessionID, .summary = summary, .speakersReady = ready});
    self->namingOffers_->refresh();
}

}  // namespace auren
