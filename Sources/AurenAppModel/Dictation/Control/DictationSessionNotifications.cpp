/*
 * Turns logind's sleep and session-activity signals into `onChange` calls on the main executor.
 * `observe` starts a bus loop and, on its thread, registers a sleep match and, when the login
 * session's path is found, a properties match. Both handlers reach the shared watch, whose `tell`
 * posts a task that checks the delivery's `live` flag before calling out. The returned token owns
 * the loop; its destructor clears the flag, releases the matches on the bus thread and then stops
 * the loop.
 */
#include "AurenAppModel/Dictation/Control/DictationSessionNotifications.hpp"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "AurenAudio/Power/SystemBusLoop.hpp"
#include "AurenAudio/Power/SystemBusNames.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

namespace {

using Interruption = DictationSessionPolicy::Interruption;

// What reaches the main executor, and whether it still may.
struct SessionDelivery {
    // Cleared when the observation is dropped and read inside each posted task, so a task already
    // queued on the main executor then does nothing.
    std::atomic<bool> live{true};
    DictationSessionNotifications::OnChange onChange;
};

// Touched on the bus thread only; freed with its sleep match.
struct SessionWatch {
    std::shared_ptr<Executor> main;
    std::shared_ptr<SessionDelivery> delivery;
    sd_bus_slot* sleep = nullptr;
    sd_bus_slot* properties = nullptr;
    // The last known activity, empty while unknown. The value read at the start is stored without
    // being told.
    std::optional<bool> active;

    void tell(Interruption interruption, bool starts) const {
        // The task holds its own share of the delivery, so it can still run after the watch is
        // freed.
        main->post([delivery = delivery, interruption, starts] {
            if (delivery->live.load()) delivery->onChange(interruption, starts);
        });
    }
    void activeIs(bool now) {
        // An empty `active` equals neither value, so the first signal after a failed read is told.
        // With true stored, a second true is dropped, while false is told as the start of
        // `inactiveSession`.
        if (active == now) return;
        active = now;
        tell(Interruption::inactiveSession, !now);
    }
};

// This process's login session: logind's "auto".
std::string loginSessionPath(sd_bus* bus) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL without its C compound literal
    sd_bus_message* reply = nullptr;
    std::string path;
    if (sd_bus_call_method(bus, SystemBusNames::loginService, SystemBusNames::loginPath,
                           SystemBusNames::loginManager, "GetSession", &error, &reply, "s", "auto") >= 0) {
        const char* text = nullptr;
        // `text` points into the reply, so it is copied into `path` before the reply is released.
        if (sd_bus_message_read(reply, "o", &text) >= 0 && text != nullptr) path = text;
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return path;
}

std::optional<bool> sessionActiveNow(sd_bus* bus, const std::string& path) {
    sd_bus_error error{};
    // sd-bus stores a boolean ('b') in an int, so a C++ bool here would be too small for the
    // write.
    int active = 0;
    const int result = sd_bus_get_property_trivial(bus, SystemBusNames::loginService, path.c_str(),
                                                   SystemBusNames::loginSession, "Active", &error, 'b', &active);
    sd_bus_error_free(&error);
    // A failed read stays distinct from inactive: the state is left unknown and the next signal
    // settles it.
    if (result < 0) return std::nullopt;
    return active != 0;
}

// The Active value a PropertiesChanged of the session carries; none when it
// names no Active.
std::optional<bool> changedActive(sd_bus_message* message) {
    // The body starts with the interface name, then the dictionary of changed properties. Changes
    // of other interfaces on the same path are ignored.
    const char* interface = nullptr;
    if (sd_bus_message_read(message, "s", &interface) < 0 || interface == nullptr ||
        std::strcmp(interface, SystemBusNames::loginSession) != 0) {
        return std::nullopt;
    }
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return std::nullopt;
    std::optional<bool> found;
    // Entering returns 0 at the end of the array, which ends the loop. Each entry must be read or
    // skipped in full before it is left, or leaving it fails.
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) < 0) return std::nullopt;
        if (name != nullptr && std::strcmp(name, "Active") == 0) {
            int active = 1;
            if (sd_bus_message_read(message, "v", "b", &active) < 0) return std::nullopt;
            found = active != 0;
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return std::nullopt;
        }
        if (sd_bus_message_exit_container(message) < 0) return std::nullopt;
    }
    return found;
}

int sleepSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
    int starts = 0;
    if (sd_bus_message_read(message, "b", &starts) >= 0) {
        // Both edges are passed on as they come; unlike activity, repeated sleep values are not
        // filtered.
        static_cast<SessionWatch*>(userdata)->tell(Interruption::sleep, starts != 0);
    }
    // Returning 0 lets other handlers of the same message run too.
    return 0;
}

int sessionPropertiesSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
    if (const std::optional<bool> active = changedActive(message)) static_cast<SessionWatch*>(userdata)->activeIs(*active);
    return 0;
}

// The bus loop and its watch; dropping it drops the matches on the bus
// thread and stops the loop.
class SessionObservation {
public:
    SessionObservation(std::unique_ptr<SystemBusLoop> loop, SessionWatch* watch, std::shared_ptr<SessionDelivery> delivery)
        : loop_(std::move(loop)), watch_(watch), delivery_(std::move(delivery)) {}
    ~SessionObservation() {
        // Cleared first, so changes posted while the matches are being released are no longer
        // delivered.
        delivery_->live.store(false);
        SessionWatch* const watch = watch_;
        loop_->sync([watch](sd_bus*) {
            // Both slots are copied out before any release, because releasing the sleep slot runs
            // the destroy callback that deletes the watch. The properties slot goes first since
            // its handler uses the same watch; it may be null, which the unref accepts.
            sd_bus_slot* const properties = watch->properties;
            sd_bus_slot* const sleep = watch->sleep;
            sd_bus_slot_unref(properties);
            sd_bus_slot_unref(sleep);
        });
        loop_->stop();
    }
    SessionObservation(const SessionObservation&) = delete;
    SessionObservation& operator=(const SessionObservation&) = delete;

private:
    std::unique_ptr<SystemBusLoop> loop_;
    // Not owned here: the sleep slot's destroy callback deletes it.
    SessionWatch* watch_;
    std::shared_ptr<SessionDelivery> delivery_;
};

}  // namespace

std::vector<std::shared_ptr<void>> DictationSessionNotifications::observe(const SystemBusConnector& bus,
                                                                          std::shared_ptr<Executor> main,
                                                                          OnChange onChange) {
    if (!bus.connect || !main || !onChange) return {};
    SystemBus connection = bus.connect();
    if (!connection) return {};
    // The loop runs on the main executor's worker pool when it has one, else on the current pool.
    WorkerPool* const pool = main->workers();
    std::unique_ptr<SystemBusLoop> loop;
    try {
        loop = std::make_unique<SystemBusLoop>(std::move(connection), "auren.session",
                                               pool != nullptr ? *pool : WorkerPool::current());
    } catch (const std::exception&) {
        return {};
    }
    auto delivery = std::make_shared<SessionDelivery>();
    delivery->onChange = std::move(onChange);
    SessionWatch* made = nullptr;
    // Setup runs on the bus thread, and `made` stays null if there is no connection or the sleep
    // match fails. `sync` must finish before `made` is read below, as the lambda captures locals
    // by reference.
    loop->sync([&](sd_bus* connected) {
        if (connected == nullptr) return;
        auto watch = std::make_unique<SessionWatch>();
        watch->main = main;
        watch->delivery = delivery;
        if (sd_bus_match_signal(connected, &watch->sleep, SystemBusNames::loginService, SystemBusNames::loginPath,
                                SystemBusNames::loginManager, "PrepareForSleep", sleepSignal, watch.get()) < 0) {
            // No slot owns the watch yet, so the unique_ptr frees it here.
            return;
        }
        const std::string path = loginSessionPath(connected);
        if (!path.empty()) {
            watch->active = sessionActiveNow(connected, path);
            if (sd_bus_match_signal(connected, &watch->properties, SystemBusNames::loginService, path.c_str(),
                                    "org.freedesktop.DBus.Properties", "PropertiesChanged", sessionPropertiesSignal,
                                    watch.get()) < 0) {
                // A failed session match is tolerated: sleep is still reported, without activity
                // changes.
                watch->properties = nullptr;
            }
        }
        // The watch lives as long as its sleep match, which is dropped last.
        sd_bus_slot_set_destroy_callback(watch->sleep, [](void* userdata) { delete static_cast<SessionWatch*>(userdata); });
        // From here the sleep slot owns the watch, so the unique_ptr must let go or it would be
        // deleted twice.
        made = watch.release();
    });
    if (made == nullptr) {
        loop->stop();
        return {};
    }
    return {std::make_shared<SessionObservation>(std::move(loop), made, std::move(delivery))};
}

}  // namespace auren
