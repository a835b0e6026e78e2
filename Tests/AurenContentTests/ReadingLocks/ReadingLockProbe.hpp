#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AurenContent/ReadingLocks/ReadingReservationRecord.hpp"
#include "AurenCore/Base/Date.hpp"
#include "Support/ChildProcess.hpp"

namespace auren::testsupport {

// The reading_lock_probe helper: another process that takes a reading lock
// or an output reservation (see Helpers/reading_lock_probe.cpp).
class ReadingLockProbe {
public:
    ReadingLockProbe(const std::string& mode, const std::string& path)
        : child_(std::string(AUREN_TEST_HELPERS_DIR) + "/reading_lock_probe", {mode, path}) {}

    // The probe's next line: "held <pid>", "refused <message>", "step found"...
    std::string next() { return child_.readLine(); }
    // Lets a probe stopped at a takeover step go on.
    void proceed() { child_.send("go"); }
    pid_t pid() const noexcept { return child_.pid(); }
    // Lets the probe end normally (it gives back what it holds).
    int finish() {
        child_.closeInput();
        return child_.wait();
    }

private:
    ChildProcess child_;
};

// "user <name>" of this process's user, as the reservation's messages name it.
inline std::string thisUserText() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? "user " + std::string(entry->pw_name) : "user ID " + std::to_string(::getuid());
}

inline std::string createdText(const ReadingReservationRecord& record) {
    return ISO8601::format(dateFromUnixSeconds(static_cast<std::int64_t>(std::floor(record.created))));
}

}  // namespace auren::testsupport
