/*
 * Asks logind for a block inhibitor and keeps the descriptor it returns. The constructor either
 * stores that descriptor or throws. `release`, which the destructor also runs, takes it out under
 * the lock and closes it.
 */
#include "AurenAudio/Power/PowerAssertion.hpp"

#include <unistd.h>

#include <cerrno>

#include "AurenAudio/Power/LogindInhibitor.hpp"
#include "AurenAudio/Power/PowerLog.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

// The inhibitor's descriptor, or the negative error number.
int inhibit(const SystemBusConnector& connector, const char* what, const std::string& reason) {
    // The inhibitor hangs on its descriptor, so it does not need this local connection afterwards.
    SystemBus bus = connector.connect();
    if (!bus) return bus.error();
    return takeLogindInhibitor(bus.get(), what, reason, "block");
}

}  // namespace

const char* PowerAssertion::inhibitWhat(Kind kind) noexcept {
    switch (kind) {
        case Kind::system: return "sleep";
        case Kind::display: return "idle";
    }
    return "sleep";
}

PowerAssertion::PowerAssertion(const std::string& reason, Kind kind, const SystemBusConnector& bus) {
    const int result = inhibit(bus, inhibitWhat(kind), reason);
    if (result < 0) {
        throw AurenError::unavailable("Could not keep the computer awake for the recording (logind error " +
                                      std::to_string(result) + ").");
    }
    inhibitor_.reset(result);
    powerLog().notice("Took the idle-sleep assertion");
}

PowerAssertion::~PowerAssertion() { release(); }

void PowerAssertion::release() {
    int descriptor = -1;
    {
        MutexLock lock(mutex_);
        // Emptying the member under the lock leaves the descriptor to one caller; a later or
        // concurrent release gets a negative value and returns.
        descriptor = inhibitor_.release();
    }
    if (descriptor < 0) return;
    // Linux frees the descriptor even when close is interrupted, so EINTR counts as released and
    // close is not retried.
    if (::close(descriptor) != 0 && errno != EINTR) {
        powerLog().error("Could not release the idle-sleep assertion (error %{public}d)", {std::to_string(-errno)});
        return;
    }
    powerLog().notice("Released the idle-sleep assertion");
}

}  // namespace auren
