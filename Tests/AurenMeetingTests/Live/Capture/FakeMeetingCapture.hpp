#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "AurenAudio/Capture/CapturedAudioStream.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Live/Capture/MeetingCapture.hpp"

namespace auren::testsupport {

// What a fake capture does and what was asked of it. Touched on the test's
// thread only (the main executor is pumped there); its frames are thread-safe.
struct FakeCaptureState {
    std::shared_ptr<CapturedAudioStream> frames = std::make_shared<CapturedAudioStream>(1024);
    double origin = 0;
    std::int64_t dropped = 0;

    // How start and stop end: at once, with this error, or when the test
    // releases them (hangs == true).
    std::exception_ptr startError;
    bool startHangs = false;
    std::exception_ptr stopError;
    bool stopHangs = false;

    std::optional<CaptureRequest> request;
    int stops = 0;
    bool startEnded = false;
    bool startCancelled = false;  // its task was cancelled while it hung
    std::optional<Resolver<void>> releaseStart;
    std::optional<Resolver<void>> releaseStop;

    // Lets a hanging start or stop go on (and succeed).
    void finishStart() { std::exchange(releaseStart, std::nullopt)->resolve(); }
    void finishStop() { std::exchange(releaseStop, std::nullopt)->resolve(); }
};

// A meeting capture the test drives: its frames are whatever the test offers
// into `state->frames`; its stop ends them, as a real capture's does.
class FakeMeetingCapture final : public MeetingCapture {
public:
    explicit FakeMeetingCapture(std::shared_ptr<FakeCaptureState> state) : state_(std::move(state)) {}

    const std::shared_ptr<CapturedAudioStream>& frames() const override { return state_->frames; }
    double hostTimeOrigin() const override { return state_->origin; }
    std::int64_t droppedBuffers() const override { return state_->dropped; }

    Task<void> start(CaptureRequest request) override {
        const auto state = state_;
        state->request = std::move(request);
        if (state->startHangs) {
            auto [resolver, pending] = makePending<void>();
            state->releaseStart = std::move(resolver);
            const std::stop_token token = co_await currentToken();
            co_await std::move(pending);
            state->startCancelled = token.stop_requested();
        }
        state->startEnded = true;
        if (state->startError) std::rethrow_exception(state->startError);
    }

    Task<void> stop() override {
        const auto state = state_;
        ++state->stops;
        if (state->stopHangs) {
            auto [resolver, pending] = makePending<void>();
            state->releaseStop = std::move(resolver);
            co_await std::move(pending);
        }
        if (state->stopError) std::rethrow_exception(state->stopError);
        state->frames->finish();
    }

private:
    const std::shared_ptr<FakeCaptureState> state_;
};

// The captures an independent capture made, in order; `configure` sets up
// each new one by its index.
struct FakeCaptures {
    std::function<void(std::size_t index, FakeCaptureState& state)> configure;
    std::vector<std::shared_ptr<FakeCaptureState>> made;

    std::shared_ptr<MeetingCapture> make() {
        auto state = std::make_shared<FakeCaptureState>();
        if (configure) configure(made.size(), *state);
        made.push_back(state);
        return std::make_shared<FakeMeetingCapture>(state);
    }
};

}  // namespace auren::testsupport
