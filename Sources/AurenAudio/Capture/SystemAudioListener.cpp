#include "AurenAudio/Capture/SystemAudioListener.hpp"

#include <pthread.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <algorithm>

#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

// Thread names are at most 15 bytes: the label without its reverse-domain
// prefix ("ca.tavaro.auren.devices" -> "auren.devices").
std::string threadName(const std::string& label) {
    constexpr std::string_view prefix = "ca.tavaro.";
    return label.starts_with(prefix) ? label.substr(prefix.size(), 15) : label.substr(0, 15);
}

const Log& listenerLog() {
    static const Log log("capture");
    return log;
}

}  // namespace

struct SystemAudioListener::Watch {
    const std::function<void()>* handler = nullptr;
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
                (*watch->handler)();
            },
            this);
        if (operation != nullptr) pa_operation_unref(operation);
    }
};

SystemAudioListener::SystemAudioListener(Selector selector, const std::string& label, std::function<void()> handler)
    : selector_(selector), threadName_(threadName(label)), handler_(std::move(handler)) {
    try {
        watch_ = connect();
    } catch (const PulseError&) {
        // No sound server, or it refused the watch: the listener stays
        // uninstalled, which installed() tells the owner.
        return;
    }
    installed_ = true;
    keeper_ = std::thread([this] { keep(); });
}

std::unique_ptr<SystemAudioListener::Watch> SystemAudioListener::connect() {
    auto watch = std::make_unique<Watch>();
    watch->handler = &handler_;
    watch->connection = std::make_unique<PulseConnection>("Murmel device watch", threadName_);
    watch->connection->setLostHandler([this] {
        {
            const MutexLock lock(mutex_);
            lost_ = true;
        }
        changed_.notifyAll();
    });
    Watch* raw = watch.get();
    if (selector_ == Selector::devices) {
        watch->connection->subscribe(
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
            [raw](pa_subscription_event_type_t, pa_subscription_event_type_t kind, std::uint32_t) {
                if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) (*raw->handler)();
            });
    } else {
        watch->output = selector_ == Selector::defaultOutput;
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
    return watch;
}

void SystemAudioListener::keep() {
    pthread_setname_np(pthread_self(), threadName_.c_str());
    MutexLock lock(mutex_);
    while (true) {
        while (!removed_ && !lost_) changed_.wait(lock);
        if (removed_) return;
        lost_ = false;
        std::unique_ptr<Watch> lostWatch = std::move(watch_);
        lock.unlock();
        // Its loop's thread ends with the connection; only then is the
        // default device it last saw read here.
        std::string lastDefault;
        if (lostWatch) {
            lostWatch->connection.reset();
            lastDefault = lostWatch->defaultDevice;
            lostWatch.reset();
        }
        listenerLog().error("Device watch %{public}s lost the sound server; watching again once it is back",
                            {threadName_});
        std::unique_ptr<Watch> fresh;
        for (auto delay = firstRetry;; delay = std::min(delay * 2, longestRetry)) {
            lock.lock();
            const auto retryAt = std::chrono::steady_clock::now() + delay;
            while (!removed_ && changed_.waitUntil(lock, retryAt) == std::cv_status::no_timeout) {
            }
            if (removed_) return;
            lock.unlock();
            try {
                fresh = connect();
                break;
            } catch (const PulseError&) {
            }
        }
        const bool mayHaveChanged = selector_ == Selector::devices || fresh->defaultDevice != lastDefault;
        PulseConnection& connection = *fresh->connection;
        lock.lock();
        if (removed_) {
            lock.unlock();
            return;  // `fresh` closes as it goes
        }
        watch_ = std::move(fresh);
        lock.unlock();
        listenerLog().notice("Device watch %{public}s is watching again", {threadName_});
        // remove() joins this thread before it closes the watch: the
        // connection outlives this call. Under the loop's lock, as the
        // watch's other handler calls run.
        if (mayHaveChanged) {
            const PulseConnection::Lock loop(connection);
            handler_();
        }
        lock.lock();
    }
}

SystemAudioListener::~SystemAudioListener() { remove(); }

void SystemAudioListener::remove() {
    std::unique_ptr<Watch> watch;
    {
        MutexLock lock(mutex_);
        if (removed_) return;
        removed_ = true;
    }
    changed_.notifyAll();
    // The keeper ends first, so no handler call of its begins after this;
    // then closing the connection ends its loop's thread, a handler call in
    // progress finishing first.
    if (keeper_.joinable()) keeper_.join();
    {
        MutexLock lock(mutex_);
        watch = std::move(watch_);
    }
    watch.reset();
}

}  // namespace auren
