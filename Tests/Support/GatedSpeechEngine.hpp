#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenSynthesis/SystemVoices/SystemSpeechEngine.hpp"

namespace auren::testsupport {

// A gate the engine below waits at, opened once, by the test or by the
// engine's destructor; it tells when the engine has handed over its first
// chunk and keeps the thread the engine was destroyed on.
struct SpeechGate {
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    std::once_flag once;
    std::promise<void> spokePromise;
    std::shared_future<void> spoke = spokePromise.get_future().share();
    std::thread::id destroyedOn;

    void open() {
        std::call_once(once, [this] { promise.set_value(); });
    }
};

// An engine of its own worker (voice "gated:x") that hands over one chunk and
// waits at the gate before its second: whatever ends while the engine still
// speaks ends then. As every engine, it waits for the jobs on its worker
// when it ends.
class GatedSpeechEngine final : public SystemSpeechEngine {
public:
    explicit GatedSpeechEngine(std::shared_ptr<SpeechGate> gate) : gate_(std::move(gate)) {}
    ~GatedSpeechEngine() override {
        gate_->open();
        worker_.sync([] {});
        gate_->destroyedOn = std::this_thread::get_id();
    }
    std::string_view engineName() const override { return "gated"; }
    std::string_view quality() const override { return "default"; }
    std::vector<SystemVoice> voices() override { return {SystemVoice{"x", "X", "en-US"}}; }
    void synthesize(const EngineUtterance&, const ChunkSink& sink) override {
        const std::vector<std::int16_t> samples(160, 1000);
        const bool goesOn = sink(EngineChunk{samples, 16000, 1});
        std::call_once(spokeOnce_, [this] { gate_->spokePromise.set_value(); });
        if (!goesOn) return;
        gate_->opened.wait();
        sink(EngineChunk{samples, 16000, 1});
    }
    SerialQueue& worker() override { return worker_; }

private:
    std::shared_ptr<SpeechGate> gate_;
    std::once_flag spokeOnce_;
    SerialQueue worker_{"ca.tavaro.auren.gated"};
};

}  // namespace auren::testsupport
