/*
 * Stands in for the microphone engine, the system audio stream and the platform functions that
 * make them, so a test can play the part of the hardware. FakeCapturePlatform holds three shared
 * states; platform() returns function objects over them, and the engines and streams made through
 * it record the capture's requests in the same states. A test sets answers and failures first,
 * then drives the callbacks and reads the records back. Each state has its own mutex, since the
 * capture and the test may use it from different threads.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AurenAudio/Capture/AudioCapturePlatform.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::testsupport {

// A microphone engine the test drives: it delivers tap buffers and
// configuration changes when told, and records what the capture asked.
struct FakeEngineState {
    std::mutex mutex;
    MicrophoneFormat format{48000, 1};
    std::optional<InputDevice> pinned;
    // While one of these is set, the matching call throws a copy of it; it stays set, so later
    // calls fail too until the test resets it.
    std::optional<AurenError> pinFailure;
    std::optional<AurenError> startFailure;
    int starts = 0;
    bool running = false;
    bool tapInstalled = false;
    // What the capture asked for in installTap(), kept apart from format, which is what the engine
    // reports, so a test can compare the two.
    MicrophoneFormat tapFormat;
    std::uint32_t bufferFrames = 0;
    std::function<void(MicrophoneTapBuffer)> tap;
    std::function<void()> observer;

    void deliver(std::vector<float> samples, std::optional<double> hostSeconds, std::optional<std::int64_t> sampleTime) {
        // The tap is copied under the lock and called after it is let go: a tap that calls back
        // into the engine, say removeTap(), would otherwise lock the same non-recursive mutex
        // twice. With no tap installed the samples are dropped.
        std::function<void(MicrophoneTapBuffer)> current;
        {
            std::lock_guard lock(mutex);
            current = tap;
        }
        if (current) current(MicrophoneTapBuffer{std::move(samples), {hostSeconds, sampleTime}});
    }
    void changeConfiguration() {
        // Copied and called outside the lock for the same reason as the tap: a handler may well
        // restart the engine. The observer outlives stop() and removeTap(), so a change can be
        // delivered to a stopped engine.
        std::function<void()> current;
        {
            std::lock_guard lock(mutex);
            current = observer;
        }
        if (current) current();
    }
    int startCount() {
        std::lock_guard lock(mutex);
        return starts;
    }
};

class FakeEngine final : public MicrophoneEngine {
public:
    // Engines made from one state share it, so starts adds up over an engine and its replacements,
    // and a later engine's tap takes the place of an earlier one's.
    explicit FakeEngine(std::shared_ptr<FakeEngineState> state) : state_(std::move(state)) {}

    MicrophoneFormat inputFormat() override {
        std::lock_guard lock(state_->mutex);
        return state_->format;
    }
    void pin(const InputDevice& device) override {
        std::lock_guard lock(state_->mutex);
        // Thrown before the device is stored, so pinned holds the last device that was accepted.
        if (state_->pinFailure) throw *state_->pinFailure;
        state_->pinned = device;
    }
    void installTap(MicrophoneFormat format, std::uint32_t bufferFrames,
                    std::function<void(MicrophoneTapBuffer)> tap) override {
        std::lock_guard lock(state_->mutex);
        state_->tapFormat = format;
        state_->bufferFrames = bufferFrames;
        state_->tap = std::move(tap);
        state_->tapInstalled = true;
    }
    void removeTap() override {
        std::lock_guard lock(state_->mutex);
        state_->tap = nullptr;
        state_->tapInstalled = false;
    }
    void start() override {
        std::lock_guard lock(state_->mutex);
        // A failed start is not counted here, unlike in FakeSystemStream, where the count goes up
        // before the throw.
        if (state_->startFailure) throw *state_->startFailure;
        ++state_->starts;
        state_->running = true;
    }
    void stop() override {
        std::lock_guard lock(state_->mutex);
        state_->running = false;
    }
    void observeConfigurationChanges(std::function<void()> handler) override {
        std::lock_guard lock(state_->mutex);
        state_->observer = std::move(handler);
    }

private:
    std::shared_ptr<FakeEngineState> state_;
};

// The system audio stream the test drives.
struct FakeSystemStreamState {
    std::mutex mutex;
    std::optional<SystemStreamConfiguration> configuration;
    SystemStreamOutput output;
    std::optional<AurenError> startFailure;
    std::optional<AurenError> stopFailure;
    int starts = 0;
    int stops = 0;
};

class FakeSystemStream final : public SystemAudioStream {
public:
    explicit FakeSystemStream(std::shared_ptr<FakeSystemStreamState> state) : state_(std::move(state)) {}
    void start() override {
        std::lock_guard lock(state_->mutex);
        // Counts attempts, not successes: with startFailure set, one call leaves starts at 1 and
        // still throws. stop() counts the same way.
        ++state_->starts;
        if (state_->startFailure) throw *state_->startFailure;
    }
    void stop() override {
        std::lock_guard lock(state_->mutex);
        ++state_->stops;
        if (state_->stopFailure) throw *state_->stopFailure;
    }

private:
    std::shared_ptr<FakeSystemStreamState> state_;
};

// The whole platform, its answers set by the test.
struct FakeCapturePlatform {
    struct State {
        std::mutex mutex;
        double now = 1000;
        bool accessAllowed = true;
        int accessRequests = 0;
        InputDevices devices;
        SystemAudioContent content{true, {}};
        struct Watch {
            SystemAudioListener::Selector device;
            std::string label;
            std::function<void()> handler;
            // Set by the function that watchDefaultDevice returned. The entry itself stays in the
            // list, so a test can tell a removed watch from one never made.
            bool removed = false;
        };
        std::vector<Watch> watches;
    };

    // The watches of one device (defaultInput or defaultOutput) made so far.
    std::vector<State::Watch> watches(SystemAudioListener::Selector device) const {
        std::lock_guard lock(state->mutex);
        // The result holds copies: a removal made later does not show in it, so ask again to see
        // it. As copies, their handlers can also be called without the state's lock.
        std::vector<State::Watch> found;
        for (const auto& watch : state->watches) {
            if (watch.device == device) found.push_back(watch);
        }
        return found;
    }

    // Shared pointers, because the functions from platform() and the objects they make keep their
    // own references and may outlive this struct. Copying the struct gives a second handle on the
    // same states, not a fresh platform.
    std::shared_ptr<State> state = std::make_shared<State>();
    std::shared_ptr<FakeEngineState> engine = std::make_shared<FakeEngineState>();
    std::shared_ptr<FakeSystemStreamState> stream = std::make_shared<FakeSystemStreamState>();

    void setNow(double seconds) {
        std::lock_guard lock(state->mutex);
        state->now = seconds;
    }
    void setDevices(InputDevices devices) {
        std::lock_guard lock(state->mutex);
        state->devices = std::move(devices);
    }

    AudioCapturePlatform platform() const {
        AudioCapturePlatform platform;
        // Each function captures the shared state rather than this, and reads it at every call, so
        // setNow() or setDevices() takes effect on a platform already handed out.
        platform.hostSeconds = [state = state] {
            std::lock_guard lock(state->mutex);
            return state->now;
        };
        platform.requestMicrophoneAccess = [state = state] {
            std::lock_guard lock(state->mutex);
            ++state->accessRequests;
            return state->accessAllowed;
        };
        platform.devices = [state = state] {
            std::lock_guard lock(state->mutex);
            return state->devices;
        };
        platform.makeEngine = [engine = engine]() -> std::unique_ptr<MicrophoneEngine> {
            return std::make_unique<FakeEngine>(engine);
        };
        platform.systemAudioContent = [state = state] {
            std::lock_guard lock(state->mutex);
            return state->content;
        };
        platform.makeSystemStream = [stream = stream](const SystemStreamConfiguration& configuration,
                                                      SystemStreamOutput output) -> std::unique_ptr<SystemAudioStream> {
            std::lock_guard lock(stream->mutex);
            // The latest stream made replaces the configuration and output of the one before; the
            // test feeds audio through the stored output.
            stream->configuration = configuration;
            stream->output = std::move(output);
            return std::make_unique<FakeSystemStream>(stream);
        };
        platform.watchDefaultDevice = [state = state](SystemAudioListener::Selector device, const std::string& label,
                                                      std::function<void()> handler) {
            std::lock_guard lock(state->mutex);
            // The remover keeps an index, not a pointer, because push_back may move the entries.
            // Entries are not erased, so the index stays right: the third watch made is index 2
            // for good.
            const std::size_t index = state->watches.size();
            state->watches.push_back({device, label, std::move(handler)});
            return std::function<void()>([state, index] {
                std::lock_guard inner(state->mutex);
                state->watches[index].removed = true;
            });
        };
        return platform;
    }
};

}  // namespace auren::testsupport
