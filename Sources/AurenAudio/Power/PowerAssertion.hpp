#pragma once

#include <string>

#include "AurenAudio/Power/PowerAssertionHandle.hpp"
#include "AurenAudio/Power/SystemBus.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// Keeps the computer from going to sleep on its own while something long
// needs it awake: a logind block inhibitor, held through the descriptor
// logind hands out. Taking it is making the object; release() lets it go the
// first time it is called; destroying the object releases it too.
class PowerAssertion final : public PowerAssertionHandle {
public:
    enum class Kind {
        system,   // keeps the system from sleeping (logind "sleep")
        display,  // keeps the session from going idle and the screen on (logind "idle")
    };

    // logind's name for what the kind inhibits.
    static const char* inhibitWhat(Kind kind) noexcept;

    // Takes the assertion with `reason` as logind's "why". Throws
    // AurenError::unavailable("Could not keep the computer awake for the
    // recording (logind error <status>).") when it cannot be taken, the
    // status a negative error number.
    PowerAssertion(const std::string& reason, Kind kind,
                   const SystemBusConnector& bus = SystemBusConnector::live());
    ~PowerAssertion() override;
    PowerAssertion(const PowerAssertion&) = delete;
    PowerAssertion& operator=(const PowerAssertion&) = delete;

    void release() override;

private:
    Mutex mutex_;
    UniqueFD inhibitor_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
