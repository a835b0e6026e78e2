#pragma once

#include <optional>
#include <string_view>

#include "AurenAudio/Power/SystemBus.hpp"

namespace auren {

// The computer's power source as UPower reports it on the system bus
// (its OnBattery property): on battery, on mains, or unknown when nothing
// answers.
class PowerSource {
public:
    enum class Kind { ac, battery, unknown };

    static constexpr const char* upowerService = "org.freedesktop.UPower";
    static constexpr const char* upowerPath = "/org/freedesktop/UPower";
    static constexpr const char* upowerInterface = "org.freedesktop.UPower";

    // OnBattery true is battery, false mains, none unknown.
    static Kind of(std::optional<bool> onBattery);
    // Reads OnBattery over one connection `bus` makes; unknown when there is
    // no bus, no UPower or no readable answer. Never throws.
    static Kind current(const SystemBusConnector& bus);
    // "ac", "battery" or "unknown", for log lines.
    static std::string_view name(Kind kind);
};

}  // namespace auren
