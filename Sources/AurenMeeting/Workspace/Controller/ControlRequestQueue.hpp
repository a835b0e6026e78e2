#pragma once

#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/ControlAck.hpp"
#include "AurenCore/Recorder/ControlRequest.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingEffect.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingReducer.hpp"
#include "AurenMeeting/Live/Launch/RecorderLauncher.hpp"

namespace auren {

// Waits for the answer to one request sent to the recorder of `session`.
using ControlAckWait = std::function<std::optional<ControlAck>(
    const ControlRequest& request, const std::filesystem::path& session, BootClock::duration timeout,
    std::stop_token token)>;

// The meeting controller's control requests to the followed recorder, sent
// one at a time: each after the previous one was answered, its recorder
// exited or the time limit passed. Every member runs on `main`; its waits
// for answers run on the worker pool and hold it weakly, and its end stops
// the wait in progress.
class ControlRequestQueue : public std::enable_shared_from_this<ControlRequestQueue> {
public:
    struct Setup {
        std::shared_ptr<Executor> main;
        // The sessions folder.
        std::filesystem::path root;
        // The clocks of the requests.
        std::reference_wrapper<const SystemEnv> env;
        // Longest wait for the answer to one request.
        BootClock::duration ackTimeout{};
        // Waits on a pool thread for one answer; empty:
        // RecorderChannel::waitForAck.
        ControlAckWait waitForAck{};
        // Ends the child when a stop cannot be sent.
        std::shared_ptr<RecorderLauncher> launcher;
        // The followed meeting, whose stop may be asked again when neither
        // the request nor the end of the child went through.
        std::shared_ptr<MeetingReducer> meeting;
        // Told what could not be sent (Announce).
        std::function<void(const MeetingEffect&)> onEffect;
    };

    explicit ControlRequestQueue(Setup setup);
    ~ControlRequestQueue();
    ControlRequestQueue(const ControlRequestQueue&) = delete;
    ControlRequestQueue& operator=(const ControlRequestQueue&) = delete;

    // Sends `request` now unless an answer is awaited, else after the
    // requests queued before it.
    void enqueue(const MeetingEffect::Send& request);

private:
    // One wait for an answer, on the worker pool.
    struct AnswerWait {
        ControlRequest request;
        std::filesystem::path session;
        BootClock::duration timeout{};
        ControlAckWait wait;
    };

    void sendNext();
    // A request that could not be sent: a stop to a recorder that has
    // exited or is exiting needs nothing; any other stop ends the child
    // instead, and when that fails too the stop may be asked again; every
    // failure not settled so is announced.
    void sendFailed(const MeetingEffect::Send& request, const std::exception& error);
    static Task<void> awaitAnswer(std::weak_ptr<ControlRequestQueue> weak, AnswerWait answer);

    const std::shared_ptr<Executor> main_;
    const std::filesystem::path root_;
    const std::reference_wrapper<const SystemEnv> env_;
    const BootClock::duration ackTimeout_;
    const ControlAckWait waitForAck_;
    const std::shared_ptr<RecorderLauncher> launcher_;
    const std::shared_ptr<MeetingReducer> meeting_;
    const std::function<void(const MeetingEffect&)> onEffect_;

    std::deque<MeetingEffect::Send> pending_;
    std::optional<LaunchedTask<void>> awaitingAck_;
};

}  // namespace auren
