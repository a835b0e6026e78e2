#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

class PulseConnection;

// One watch on the sound server, with a thread of its own named after its
// label, on which the handler runs: a change of the list of audio devices
// (an output or input added or removed), of the default input device or of
// the default output device.
// When the sound server goes away (it crashed, or was restarted), the watch
// connects again, on a thread of its own, after 0.2 s and then at most every
// 5 s, until the server is back; then it calls the handler once if the
// devices (or the default device watched) may have changed meanwhile.
// The watch stops on remove() or release, once.
class SystemAudioListener {
public:
    enum class Selector {
        devices,       // a source or sink appeared or went away
        defaultInput,   // the server's default source is another one
        defaultOutput,  // the server's default sink is another one
    };

    // Never fails: without a sound server (or when it refuses the watch) the
    // listener is not installed and never calls its handler.
    SystemAudioListener(Selector selector, const std::string& label, std::function<void()> handler);
    ~SystemAudioListener();

    SystemAudioListener(const SystemAudioListener&) = delete;
    SystemAudioListener& operator=(const SystemAudioListener&) = delete;

    bool installed() const noexcept { return installed_; }
    // Stops the watch; no handler call begins after it returns. Harmless
    // more than once. Not from the handler itself.
    void remove();

    static constexpr std::chrono::milliseconds firstRetry{200};
    static constexpr std::chrono::milliseconds longestRetry{5000};

private:
    struct Watch;

    // A new connection with its subscription; throws PulseError.
    std::unique_ptr<Watch> connect();
    // The keeper thread: after each lost connection, connects again until
    // the server is back or the watch is removed.
    void keep();

    const Selector selector_;
    const std::string threadName_;
    const std::function<void()> handler_;
    Mutex mutex_;
    ConditionVariable changed_;
    bool removed_ AUREN_GUARDED_BY(mutex_) = false;
    bool lost_ AUREN_GUARDED_BY(mutex_) = false;
    bool installed_ = false;
    std::unique_ptr<Watch> watch_ AUREN_GUARDED_BY(mutex_);
    std::thread keeper_;
};

}  // namespace auren
