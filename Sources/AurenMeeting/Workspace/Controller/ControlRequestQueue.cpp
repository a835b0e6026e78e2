/*
 * Sends control requests strictly one after another. enqueue() adds to pending_, sendNext() gives
 * the front request to RecorderChannel and launches a wait, and the end of that wait calls
 * sendNext() again until nothing is pending. awaitingAck_ doubles as the busy mark: while it holds
 * a task, enqueue() only queues. A request that cannot be sent starts no wait, so the loop goes
 * straight on to the next one.
 */
#include "AurenMeeting/Workspace/Controller/ControlRequestQueue.hpp"

#include <string>
#include <utility>

#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

std::string requestQueueCommandText(ControlCommand command) { return std::string(rawValue(command)); }

}  // namespace

// The default wait captures a reference to the SystemEnv, not a copy, so the environment must
// outlive a wait on the pool.
ControlRequestQueue::ControlRequestQueue(Setup setup)
    : main_(std::move(setup.main)),
      root_(std::move(setup.root)),
      env_(setup.env),
      ackTimeout_(setup.ackTimeout),
      waitForAck_(setup.waitForAck ? std::move(setup.waitForAck)
                                   : [env = setup.env](const ControlRequest& request, const std::filesystem::path& session,
                                                       BootClock::duration timeout, std::stop_token token) {
                                         return RecorderChannel::waitForAck(request, session, timeout, env.get(),
                                                                            token);
                                     }),
      launcher_(std::move(setup.launcher)),
      meeting_(std::move(setup.meeting)),
      onEffect_(std::move(setup.onEffect)) {}

ControlRequestQueue::~ControlRequestQueue() {
    // The wait holds this queue weakly; its work on the pool stops.
    if (awaitingAck_) awaitingAck_->cancel();
}

void ControlRequestQueue::enqueue(const MeetingEffect::Send& request) {
    pending_.push_back(request);
    if (!awaitingAck_) sendNext();
}

void ControlRequestQueue::sendNext() {
    while (!pending_.empty()) {
        const MeetingEffect::Send next = pending_.front();
        // Taken off before it is sent: a failure is announced through onEffect_, whose owner may
        // call enqueue() and so enter sendNext() again from within. The inner call must not find
        // this request still at the front.
        pending_.pop_front();
        const auto folder = SessionPaths::folder(next.sessionID, root_);
        std::optional<ControlRequest> request;
        try {
            request = RecorderChannel::send(next.command, next.label, folder, next.sessionID, "app", {.env = env_});
        } catch (const std::exception& error) {
            sendFailed(next, error);
            // The owner's answer to an announcement may have sent one already.
            if (awaitingAck_) return;
            continue;
        }
        meetingLog().notice("Session %{public}s: sent %{public}s",
                            {next.sessionID, requestQueueCommandText(next.command)});
        // The wait gets its own copies of the request, folder, limit and wait function, so the
        // work on the pool needs nothing from the queue.
        awaitingAck_ = auren::launch(main_, awaitAnswer(weak_from_this(), AnswerWait{
                                                                              .request = *request,
                                                                              .session = folder,
                                                                              .timeout = ackTimeout_,
                                                                              .wait = waitForAck_,
                                                                          }));
        return;
    }
    awaitingAck_.reset();
}

Task<void> ControlRequestQueue::awaitAnswer(std::weak_ptr<ControlRequestQueue> weak, AnswerWait answer) {
    auto work = [answer = std::move(answer)](std::stop_token token) {
        return answer.wait(answer.request, answer.session, answer.timeout, token);
    };
    try {
        Task<std::optional<ControlAck>> waiting = offload(std::move(work));
        co_await std::move(waiting);  // the answer itself is not needed
    } catch (const std::exception&) {
        // A wait that could not run ends as a time-out would.
    }
    const std::stop_token token = co_await currentToken();
    // A wait cancelled by the destructor ends here and sends nothing more.
    if (token.stop_requested()) co_return;
    const auto self = weak.lock();
    if (!self) co_return;
    // Cleared before sendNext(), which sets it again if another request goes out. Left set with
    // nothing pending, it would make later calls of enqueue() queue without sending.
    self->awaitingAck_.reset();
    self->sendNext();
}

void ControlRequestQueue::sendFailed(const MeetingEffect::Send& request, const std::exception& error) {
    const std::string message = error.what();
    meetingLog().error("Session %{public}s: cannot send %{public}s (%{public}s): %{private}s",
                       {request.sessionID, requestQueueCommandText(request.command),
                        ProcessSpawner::logCategory(error), message});
    if (request.command == ControlCommand::stop) {
        // Compared with the exact text of the exception, so these strings must stay equal to the
        // ones thrown by the send. With a differing text the stop would go on to terminate the
        // child.
        if (message == "The recorder has already exited." ||
            message == "The recorder is exiting and takes no more requests.") {
            return;
        }
        if (launcher_->terminate(request.sessionID)) return;
        // Reached when the child could not be terminated either. The stop mark is taken back only
        // in an active meeting, and the failure is then announced like that of another command.
        if (meeting_->state().is<MeetingState::Active>()) meeting_->clearStopRequested();
    }
    onEffect_(MeetingEffect::Announce{"Could not ask the recorder to " + requestQueueCommandText(request.command) +
                                      ": " + message});
}

}  // namespace auren
