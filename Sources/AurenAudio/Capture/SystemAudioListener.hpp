#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace auren {

class PulseConnection;

// One watch on the sound server, with a thread of its own named after its
// label, on which the handler runs: a change of the list of audio devices
// (an output or input added or removed), of the default input device or of
// the default output device.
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

private:
    struct Watch;

    std::mutex mutex_;
    bool removed_ = false;
    bool installed_ = false;
    std::unique_ptr<Watch> watch_;
};

}  // namespace auren
