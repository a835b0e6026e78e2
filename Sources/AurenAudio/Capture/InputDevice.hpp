#pragma once

#include <cstdint>
#include <string>

namespace auren {

// One audio input of the sound server.
struct InputDevice {
    std::uint32_t id = 0;  // the source's index on the server
    std::string uid;       // the source's name, which stays the same across restarts
    std::string name;      // the source's description; the uid when it has none

    bool operator==(const InputDevice&) const = default;
};

}  // namespace auren
