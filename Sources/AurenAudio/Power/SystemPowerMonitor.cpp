/*
 * Ties the event core, the delay locks and the bus registration together behind the recorder's
 * interface. Sleeps and wakes travel from the registration into the core, where the owner collects
 * them; an acknowledgement travels back from the core to the locks and closes the descriptor. When
 * the registration cannot be made the core still answers calls.
 */
#include "AurenAudio/Power/SystemPowerMonitor.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenAudio/Power/PowerLog.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

SystemPowerMonitorDependencies SystemPowerMonitorDependencies::live() {
    return SystemPowerMonitorDependencies{SystemBusConnector::live(), nullptr};
}

SystemPowerMonitor::SystemPowerMonitor(SystemPowerMonitorDependencies dependencies)
    : locks_(std::make_shared<SleepDelayLocks>()),
      core_(std::make_shared<PowerEventCore>([locks = locks_](std::int64_t token) { locks->acknowledge(token); })),
      lidState_(std::move(dependencies.lidState)) {
    SystemBus bus = dependencies.bus.connect();
    if (!bus) {
        // error() is negative, such as -2, and systemReason() is given the positive number.
        powerLog().error("Cannot watch for system sleep (no system bus: %{public}s)", {systemReason(-bus.error())});
        return;
    }
    try {
        registration_ = std::make_unique<PowerRegistration>(std::move(bus), core_, locks_);
    } catch (const AurenError& error) {
        powerLog().error("%{public}s", {error.message()});
        return;
    }
    powerLog().notice("Watching for system sleep and wake");
}

SystemPowerMonitor::~SystemPowerMonitor() { stop(); }

std::vector<PowerEvent> SystemPowerMonitor::pendingEvents() {
    std::vector<PowerEvent> events;
    // Empties the same list as pendingTimedEvents(), so an event is delivered through one of the
    // two calls, not both.
    for (const auto& timed : core_->pendingTimedEvents()) events.push_back(timed.event);
    return events;
}

std::vector<TimedPowerEvent> SystemPowerMonitor::pendingTimedEvents() { return core_->pendingTimedEvents(); }

void SystemPowerMonitor::allowPowerChange(std::int64_t token) { core_->allowPowerChange(token); }

bool SystemPowerMonitor::isLidOpen() {
    // The substitute is asked first, even when no registration exists.
    if (lidState_) return lidState_();
    if (!registration_) return true;
    return registration_->isLidOpen();
}

void SystemPowerMonitor::observe() { core_->observe(); }

void SystemPowerMonitor::attach() { core_->attach(); }

void SystemPowerMonitor::detach() { core_->detach(); }

void SystemPowerMonitor::setEventListener(std::function<void()> listener) { core_->setListener(std::move(listener)); }

void SystemPowerMonitor::stop() {
    // The core stops before the registration goes, so a signal that arrives in between meets a
    // stopped core.
    core_->stop();
    if (registration_) registration_->tearDown();
}

}  // namespace auren
