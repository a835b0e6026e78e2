#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AurenAudio/Power/PowerEventCore.hpp"
#include "AurenAudio/Power/PowerRegistration.hpp"
#include "AurenAudio/Power/SleepDelayLocks.hpp"
#include "AurenAudio/Power/SystemBus.hpp"
#include "AurenAudio/Power/SystemPowerEvents.hpp"

namespace auren {

struct SystemPowerMonitorDependencies {
    // How the system bus is reached.
    SystemBusConnector bus;
    // When present, answers isLidOpen() instead of the system.
    std::function<bool()> lidState;

    static SystemPowerMonitorDependencies live();
};

// Tells its owner when the system is about to sleep and when it has woken
// (logind's PrepareForSleep), how long ago each happened, and whether the lid
// is open (UPower), and lets the owner decide when a coming sleep may go on:
// while attached it holds each sleep back (through a logind delay lock) until
// allowPowerChange(), detach() or stop(); see PowerEventCore for the table.
//
// Without a system bus, or when logind cannot be watched, the monitor still
// works but knows nothing: it logs that once, reports no events and counts
// the lid as open.
class SystemPowerMonitor final : public SystemPowerEvents {
public:
    explicit SystemPowerMonitor(SystemPowerMonitorDependencies dependencies = SystemPowerMonitorDependencies::live());
    // Stops (see stop()).
    ~SystemPowerMonitor() override;
    SystemPowerMonitor(const SystemPowerMonitor&) = delete;
    SystemPowerMonitor& operator=(const SystemPowerMonitor&) = delete;

    std::vector<PowerEvent> pendingEvents() override;
    std::vector<TimedPowerEvent> pendingTimedEvents() override;
    void allowPowerChange(std::int64_t token) override;
    bool isLidOpen() override;
    void observe() override;
    void attach() override;
    void detach() override;
    void setEventListener(std::function<void()> listener) override;

    // Detaches (every held sleep goes on), stops recording for good and lets
    // go of the system. Later calls do nothing more.
    void stop();

private:
    std::shared_ptr<SleepDelayLocks> locks_;
    std::shared_ptr<PowerEventCore> core_;
    std::unique_ptr<PowerRegistration> registration_;
    const std::function<bool()> lidState_;
};

}  // namespace auren
