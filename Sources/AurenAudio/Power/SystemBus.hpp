#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

// The bus handle of sd-bus, declared here so that the header does not bring
// <systemd/sd-bus.h> to every file that includes it.
struct sd_bus;

namespace auren {

// One connection to the system bus (sd-bus), closed when the owner goes away.
// A connection that could not be made holds no bus and the negative error
// number of the failure.
class SystemBus {
public:
    SystemBus() noexcept = default;
    SystemBus(SystemBus&& other) noexcept
        : bus_(std::exchange(other.bus_, nullptr)), error_(std::exchange(other.error_, 0)) {}
    SystemBus& operator=(SystemBus&& other) noexcept;
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;
    ~SystemBus() { close(); }

    // Connects to the bus at `address` (a D-Bus address such as
    // "unix:path=/run/dbus/system_bus_socket"), or to the system's own bus
    // when absent (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket).
    static SystemBus connect(const std::optional<std::string>& address);

    sd_bus* get() const noexcept { return bus_; }
    explicit operator bool() const noexcept { return bus_ != nullptr; }
    // The negative error number of a failed connection; 0 otherwise.
    int error() const noexcept { return error_; }

    // Flushes what is queued and closes the connection.
    void close() noexcept;

private:
    SystemBus(sd_bus* bus, int error) noexcept : bus_(bus), error_(error) {}

    sd_bus* bus_ = nullptr;
    int error_ = 0;
};

// How the power code reaches the system bus: the system's own in live use, a
// private bus in tests.
struct SystemBusConnector {
    std::function<SystemBus()> connect;

    // The system's own bus.
    static SystemBusConnector live();
    // The bus at one address.
    static SystemBusConnector at(std::string address);
};

}  // namespace auren
