/*
 * Connects logind's sleep signal to the power core. The constructor sets up a match and a first
 * delay lock in one job on the bus thread; from then on onPrepareForSleep() runs on that thread,
 * moves the ready lock to each coming sleep and takes a new one after the wake. The match owns its
 * Watch, so dropping the slot in tearDown() also frees the tokens and the reference to the core.
 */
#include "AurenAudio/Power/PowerRegistration.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <string>

#include "AurenAudio/Power/LogindInhibitor.hpp"
#include "AurenAudio/Power/PowerLog.hpp"
#include "AurenAudio/Power/SystemBusNames.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

using SystemBusNames::loginManager;
using SystemBusNames::loginPath;
using SystemBusNames::loginService;

constexpr const char* delayFailure = "Cannot delay system sleep (logind error %{public}d)";

// What the PrepareForSleep match needs; owned by the match (freed with it).
struct Watch {
    std::shared_ptr<PowerEventCore> core;
    std::shared_ptr<SleepDelayLocks> locks;
    // Needs no mutex: read and raised on the bus thread alone. The first sleep gets 1, the next 2;
    // a wake is passed on with 0.
    std::int64_t nextToken = 1;
    bool delayFailureLogged = false;
};

// Logs, once per watch, that logind refused a delay lock.
void logDelayFailure(Watch& watch, int result) {
    if (watch.delayFailureLogged) return;
    watch.delayFailureLogged = true;
    powerLog().error(delayFailure, {std::to_string(result)});
}

// Takes a sleep delay lock from logind and keeps it ready; 0, or the
// negative error number.
int takeDelayLock(sd_bus* bus, const Watch& watch) {
    // A descriptor, or a negative error number; 0 is a valid descriptor, hence the test for less
    // than zero.
    const int result =
        takeLogindInhibitor(bus, "sleep", "Closing the recording before the system sleeps", "delay");
    if (result < 0) return result;
    watch.locks->offer(UniqueFD(result));
    return 0;
}

// Returns 0 even for a message it cannot read, so the signal stays available to other handlers and
// the bus loop goes on.
int onPrepareForSleep(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto& watch = *static_cast<Watch*>(userdata);
    // sd-bus stores a D-Bus boolean as an int; a bool would be too small for the write.
    int start = 0;
    if (sd_bus_message_read(message, "b", &start) < 0) return 0;
    // Taken before any lock is moved or requested, so that time is not missing from the event's
    // age.
    const std::uint64_t at = PowerEventCore::continuousNanoseconds();
    if (start) {
        const std::int64_t token = watch.nextToken++;
        // Must come before receive(): if the core acknowledges the token during that call, the
        // lock has to be found under it already. The other way round, acknowledge() would find
        // nothing and the lock would stay held.
        watch.locks->assign(token);
        watch.core->receive(PowerMessage::systemWillSleep, token, at);
    } else {
        watch.core->receive(PowerMessage::systemHasPoweredOn, 0, at);
        // A lock that no sleep has used is still ready and is kept; otherwise the last sleep took
        // it and a new one is requested.
        if (!watch.locks->hasReady()) {
            const int result = takeDelayLock(sd_bus_message_get_bus(message), watch);
            if (result < 0) logDelayFailure(watch, result);
        }
    }
    return 0;
}

}  // namespace

PowerRegistration::PowerRegistration(SystemBus bus, std::shared_ptr<PowerEventCore> core,
                                     std::shared_ptr<SleepDelayLocks> locks)
    : locks_(std::move(locks)), loop_(std::make_unique<SystemBusLoop>(std::move(bus), "auren.power")) {
    // Stays in place when the job gets no bus or does not run, so both cases end in the throw
    // below.
    int result = -ENOTCONN;
    loop_->onConnectionLost([](int error) {
        powerLog().error("Lost the system bus; no longer watching for system sleep (error %{public}d)",
                    {std::to_string(error)});
    });
    int delayResult = 0;
    // sync() waits for the job, so the locals it captures by reference outlive it and hold their
    // final values afterwards.
    loop_->sync([&](sd_bus* bus) {
        if (bus == nullptr) return;
        auto* watch = new Watch{std::move(core), locks_};
        result = sd_bus_match_signal(bus, &slot_, loginService, loginPath, loginManager, "PrepareForSleep",
                                     onPrepareForSleep, watch);
        if (result < 0) {
            // Without a slot nothing else owns the watch, so it is deleted here.
            delete watch;
            return;
        }
        // From here the slot owns the watch: sd-bus calls this when the slot is freed.
        sd_bus_slot_set_destroy_callback(slot_, [](void* userdata) { delete static_cast<Watch*>(userdata); });
        // Signals are dispatched on this same thread once the job has returned, so the handler
        // cannot run before the first lock has been offered.
        delayResult = takeDelayLock(bus, *watch);
        // Logged here, on the caller's thread; later refusals on the bus thread.
        if (delayResult < 0) watch->delayFailureLogged = true;
    });
    if (result < 0) {
        loop_->stop();
        throw AurenError::unavailable("Cannot watch for system sleep (system bus error " + std::to_string(result) + ").");
    }
    if (delayResult < 0) {
        powerLog().error(delayFailure, {std::to_string(delayResult)});
    }
}

PowerRegistration::~PowerRegistration() { tearDown(); }

bool PowerRegistration::isLidOpen() {
    MutexLock lock(mutex_);
    if (released_) return true;
    // The answer for every failure: a lost bus, no UPower or an unreadable property leaves it
    // true, while a LidIsClosed of 1 turns it false.
    bool open = true;
    loop_->sync([&](sd_bus* bus) {
        if (bus == nullptr) return;
        sd_bus_error error{};  // SD_BUS_ERROR_NULL without its C compound literal
        int closed = 0;
        if (sd_bus_get_property_trivial(bus, "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                        "org.freedesktop.UPower", "LidIsClosed", &error, 'b', &closed) >= 0) {
            open = !closed;
        }
        sd_bus_error_free(&error);
    });
    return open;
}

void PowerRegistration::tearDown() {
    {
        MutexLock lock(mutex_);
        if (released_) return;
        // Set under the mutex, so of several callers one does the work; the mutex is released
        // before waiting for the bus thread.
        released_ = true;
    }
    loop_->sync([this](sd_bus*) {
        // Dropping the match frees its watch, and with it the reference to
        // the core.
        slot_ = sd_bus_slot_unref(slot_);
        locks_->closeAll();
    });
    // sync() runs nothing once the loop has stopped, so the locks are closed here as well; closing
    // them twice does no harm.
    locks_->closeAll();
    loop_->stop();
}

}  // namespace auren
