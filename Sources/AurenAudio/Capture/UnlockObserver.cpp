/*
 * Calls a handler when the login session is unlocked, heard either as logind's Unlock signal or as
 * a property change carrying LockedHint false; one unlock can come through both. The constructor
 * resolves the session's path and adds the two matches on the bus loop's thread, and keeps no loop
 * if any of that fails. Both matches share one heap-allocated Watch as their userdata, which ends
 * with the Unlock slot.
 */
#include "AurenAudio/Capture/UnlockObserver.hpp"

#include <systemd/sd-bus.h>

#include <cstring>
#include <string>

#include "AurenAudio/Power/SystemBusLoop.hpp"
#include "AurenAudio/Power/SystemBusNames.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

using SystemBusNames::loginService;
constexpr const char* sessionInterface = SystemBusNames::loginSession;

// This process's session: logind's "auto" is the caller's own session or,
// for a process outside any, its user's graphical session.
std::string sessionPath(sd_bus* bus) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL without its C compound literal
    sd_bus_message* reply = nullptr;
    std::string path;
    if (sd_bus_call_method(bus, loginService, SystemBusNames::loginPath, SystemBusNames::loginManager,
                           "GetSession", &error, &reply, "s", "auto") >= 0) {
        const char* text = nullptr;
        // `text` points into the reply, so it is copied before the reply is released.
        if (sd_bus_message_read(reply, "o", &text) >= 0 && text != nullptr) path = text;
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return path;
}

// Whether a PropertiesChanged of the session says LockedHint is now false.
bool unlockedHint(sd_bus_message* message) {
    const char* interface = nullptr;
    if (sd_bus_message_read(message, "s", &interface) < 0 || interface == nullptr ||
        std::strcmp(interface, sessionInterface) != 0) {
        return false;
    }
    // The changed properties come second in the signal. The list of invalidated names after them
    // is not read, so a LockedHint named only there does not count.
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return false;
    bool unlocked = false;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) < 0) return false;
        if (name != nullptr && std::strcmp(name, "LockedHint") == 0) {
            // sd-bus stores a boolean as an int, so a bool would be too small here.
            int locked = 1;
            if (sd_bus_message_read(message, "v", "b", &locked) < 0) return false;
            unlocked = locked == 0;
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return false;
        }
        // Leaving an entry fails unless it was read to its end, which is why the values of other
        // properties are skipped above.
        if (sd_bus_message_exit_container(message) < 0) return false;
    }
    return unlocked;
}

}  // namespace

struct UnlockObserver::Watch {
    std::function<void()> handler;
    sd_bus_slot* unlock = nullptr;
    sd_bus_slot* properties = nullptr;
};

UnlockObserver::UnlockObserver(std::function<void()> handler, const SystemBusConnector& bus) {
    SystemBus connection = bus.connect();
    if (!connection) return;
    loop_ = std::make_unique<SystemBusLoop>(std::move(connection), "auren.unlock");
    bool watching = false;
    loop_->sync([&](sd_bus* bus) {
        if (bus == nullptr) return;
        const std::string path = sessionPath(bus);
        if (path.empty()) return;
        auto watch = std::make_unique<Watch>();
        watch->handler = std::move(handler);
        const int unlock = sd_bus_match_signal(
            bus, &watch->unlock, loginService, path.c_str(), sessionInterface, "Unlock",
            [](sd_bus_message*, void* userdata, sd_bus_error*) {
                static_cast<Watch*>(userdata)->handler();
                return 0;
            },
            watch.get());
        const int properties = sd_bus_match_signal(
            bus, &watch->properties, loginService, path.c_str(), "org.freedesktop.DBus.Properties",
            "PropertiesChanged",
            [](sd_bus_message* message, void* userdata, sd_bus_error*) {
                if (unlockedHint(message)) static_cast<Watch*>(userdata)->handler();
                return 0;
            },
            watch.get());
        // One match may have succeeded; the other's slot is still null, which unref accepts. No
        // destroy callback is set yet, so the unique_ptr still frees the watch on return.
        if (unlock < 0 || properties < 0) {
            sd_bus_slot_unref(watch->unlock);
            sd_bus_slot_unref(watch->properties);
            return;
        }
        // The watch lives as long as its matches: freed with the Unlock one,
        // which is dropped last.
        sd_bus_slot_set_destroy_callback(watch->unlock, [](void* userdata) { delete static_cast<Watch*>(userdata); });
        watch_ = watch.release();
        watching = true;
    });
    observing_ = watching;
    if (!watching) {
        loop_->stop();
        loop_.reset();
    }
}

UnlockObserver::~UnlockObserver() { remove(); }

void UnlockObserver::remove() {
    {
        MutexLock lock(mutex_);
        // A null loop means nothing was observed; past this check `watch_` is set.
        if (removed_ || !loop_) return;
        removed_ = true;
    }
    // Dropping the matches on the bus thread frees the watch; no handler
    // runs afterwards.
    loop_->sync([this](sd_bus*) {
        // Both slots are copied out first, because releasing the Unlock one deletes the watch that
        // holds them.
        sd_bus_slot* properties = watch_->properties;
        sd_bus_slot* unlock = watch_->unlock;
        watch_ = nullptr;
        sd_bus_slot_unref(properties);
        sd_bus_slot_unref(unlock);
    });
    loop_->stop();
}

}  // namespace auren
