/*
 * Asks UPower once, over a short-lived connection, whether the computer runs on battery, and turns
 * each failure on the way into unknown. The connection closes when current() returns.
 */
#include "AurenAudio/Power/PowerSource.hpp"

#include <systemd/sd-bus.h>

#include <exception>

namespace auren {

PowerSource::Kind PowerSource::of(std::optional<bool> onBattery) {
    if (!onBattery) return Kind::unknown;
    return *onBattery ? Kind::battery : Kind::ac;
}

PowerSource::Kind PowerSource::current(const SystemBusConnector& bus) {
    // Calling an empty std::function would throw, and this call is to report unknown instead.
    if (!bus.connect) return Kind::unknown;
    SystemBus connection;
    try {
        connection = bus.connect();
    } catch (const std::exception&) {
        return Kind::unknown;
    }
    if (!connection) return Kind::unknown;
    sd_bus_error error{};  // SD_BUS_ERROR_NULL without its C compound literal
    int onBattery = 0;
    const int result = sd_bus_get_property_trivial(connection.get(), upowerService, upowerPath, upowerInterface,
                                                   "OnBattery", &error, 'b', &onBattery);
    // Freed before the result is looked at, so both outcomes release what sd-bus may have stored
    // in it.
    sd_bus_error_free(&error);
    if (result < 0) return Kind::unknown;
    return of(onBattery != 0);
}

std::string_view PowerSource::name(Kind kind) {
    switch (kind) {
        case Kind::ac:
            return "ac";
        case Kind::battery:
            return "battery";
        case Kind::unknown:
            break;
    }
    return "unknown";
}

}  // namespace auren
