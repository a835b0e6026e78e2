/*
 * Opens sd-bus connections and hands each to one owner, with failures returned as error numbers
 * instead of thrown.
 */
#include "AurenAudio/Power/SystemBus.hpp"

#include <systemd/sd-bus.h>

namespace auren {

SystemBus& SystemBus::operator=(SystemBus&& other) noexcept {
    if (this != &other) {
        // The connection held so far is closed before the new one is taken over; the source is
        // left with no bus and error 0.
        close();
        bus_ = std::exchange(other.bus_, nullptr);
        error_ = std::exchange(other.error_, 0);
    }
    return *this;
}

SystemBus SystemBus::connect(const std::optional<std::string>& address) {
    sd_bus* bus = nullptr;
    if (!address) {
        const int result = sd_bus_open_system(&bus);
        if (result < 0) return SystemBus(nullptr, result);
        return SystemBus(bus, 0);
    }
    int result = sd_bus_new(&bus);
    if (result < 0) return SystemBus(nullptr, result);
    // Marking it a bus client makes sd-bus introduce itself to the daemon, which must be set
    // before the start.
    if ((result = sd_bus_set_address(bus, address->c_str())) < 0 || (result = sd_bus_set_bus_client(bus, 1)) < 0 ||
        (result = sd_bus_start(bus)) < 0) {
        sd_bus_unref(bus);
        return SystemBus(nullptr, result);
    }
    return SystemBus(bus, 0);
}

void SystemBus::close() noexcept {
    // The member is cleared first, so a second close() finds nothing.
    if (bus_ != nullptr) sd_bus_flush_close_unref(std::exchange(bus_, nullptr));
}

SystemBusConnector SystemBusConnector::live() {
    return SystemBusConnector{[] { return SystemBus::connect(std::nullopt); }};
}

SystemBusConnector SystemBusConnector::at(std::string address) {
    // The address is captured by value, so the connector can be called long after at() has
    // returned.
    return SystemBusConnector{[address = std::move(address)] { return SystemBus::connect(address); }};
}

}  // namespace auren
