#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace auren {

// What the sound server tells about its objects, as plain values.

using PulseProperties = std::map<std::string, std::string>;

struct PulseServerInfo {
    std::string defaultSourceName;
    std::string defaultSinkName;
};

struct PulseSourceInfo {
    std::uint32_t index = 0;
    std::string name;
    std::string description;
    bool isMonitor = false;
    std::uint32_t sampleRate = 0;
    int channels = 0;
    PulseProperties properties;
    std::optional<std::string> activePortName;
};

struct PulseSinkInfo {
    std::uint32_t index = 0;
    std::string name;
    std::string monitorSourceName;
    std::uint32_t sampleRate = 0;
    int channels = 0;
};

struct PulseSinkInputInfo {
    std::uint32_t index = 0;
    std::uint32_t client = 0;  // PA_INVALID_INDEX when the stream has no client
    std::uint32_t sink = 0;
    PulseProperties properties;
};

struct PulseClientInfo {
    std::uint32_t index = 0;
    PulseProperties properties;
};

}  // namespace auren
