#pragma once

#include <string>

namespace auren {

// What the free-space rules decide; every text is a complete sentence for
// the user.
struct DiskVerdict {
    enum class Kind {
        warn,    // recording may go on; the user should be told
        refuse,  // a recording must not start
        stop,    // a running recording must stop
        ok,
    };

    Kind kind = Kind::ok;
    std::string message{};  // empty for ok

    static DiskVerdict warn(std::string message) { return {Kind::warn, std::move(message)}; }
    static DiskVerdict refuse(std::string message) { return {Kind::refuse, std::move(message)}; }
    static DiskVerdict stop(std::string message) { return {Kind::stop, std::move(message)}; }
    static DiskVerdict ok() { return {}; }

    bool operator==(const DiskVerdict&) const = default;
};

}  // namespace auren
