#include "AurenAudio/Capture/SystemAudioListener.hpp"

#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include "AurenAudio/Capture/PulseConnection.hpp"

namespace auren {

namespace {

// Thread names are at most 15 bytes: the label without its reverse-domain
// prefix ("ca.tavaro.auren.devices" -> "auren.devices").
std::string threadName(const std::string& label) {
    constexpr std::string_view prefix = "ca.tavaro.";
    return label.starts_with(prefix) ? label.substr(prefix.size(), 15) : label.substr(0, 15);
}

}  // namespace

struct SystemAudioListener::Watch {
    std::function<void()> handler;
    bool output = false;        // watching the default sink rather than the default source
    std::string defaultDevice;  // the default device as last seen
    // Declared last, so closed (its thread ended) before the rest goes.
    std::unique_ptr<PulseConnection> connection;

    static std::string defaultOf(const pa_server_info& info, bool output) {
        const char* name = output ? info.default_sink_name : info.default_source_name;
        return name != nullptr ? name : "";
    }

    // Reads the server's default device and calls the handler when it is
    // another one than last seen (loop thread).
    void checkDefaultDevice() {
        pa_operation* operation = pa_context_get_server_info(
            connection->context(),
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* watch = static_cast<Watch*>(userdata);
                if (info == nullptr) return;
                const std::string current = defaultOf(*info, watch->output);
                if (current == watch->defaultDevice) return;
                watch->defaultDevice = current;
                watch->handler();
            },
            this);
        if (operation != nullptr) pa_operation_unref(operation);
    }
};

SystemAudioListener::SystemAudioListener(Selector selector, const std::string& label, std::function<void()> handler) {
    auto watch = std::make_unique<Watch>();
    watch->handler = std::move(handler);
    try {
        watch->connection = std::make_unique<PulseConnection>("Murmel device watch", threadName(label));
        Watch* raw = watch.get();
        if (selector == Selector::devices) {
            watch->connection->subscribe(
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
                [raw](pa_subscription_event_type_t, pa_subscription_event_type_t kind, std::uint32_t) {
                    if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) raw->handler();
                });
        } else {
            watch->output = selector == Selector::defaultOutput;
            const auto server = watch->connection->serverInfo();
            watch->defaultDevice = watch->output ? server.defaultSinkName : server.defaultSourceName;
            watch->connection->subscribe(
                PA_SUBSCRIPTION_MASK_SERVER,
                [raw](pa_subscription_event_type_t facility, pa_subscription_event_type_t kind, std::uint32_t) {
                    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
                        raw->checkDefaultDevice();
                    }
                });
        }
    } catch (const PulseError&) {
        // No sound server, or it refused the watch: the listener stays
        // uninstalled, which installed() tells the owner.
        return;
    }
    watch_ = std::move(watch);
    installed_ = true;
}

SystemAudioListener::~SystemAudioListener() { remove(); }

void SystemAudioListener::remove() {
    std::unique_ptr<Watch> watch;
    {
        std::lock_guard lock(mutex_);
        if (removed_) return;
        removed_ = true;
        watch = std::move(watch_);
    }
    // Closing the connection ends its thread; a handler call in progress
    // finishes first.
    watch.reset();
}

}  // namespace auren
