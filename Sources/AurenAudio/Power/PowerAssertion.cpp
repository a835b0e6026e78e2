#include "AurenAudio/Power/PowerAssertion.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"

namespace auren {

namespace {

const Log& log() {
    static const Log instance("power");
    return instance;
}

// The inhibitor's descriptor, or the negative error number.
int inhibit(const SystemBusConnector& connector, const char* what, const std::string& reason) {
    SystemBus bus = connector.connect();
    if (!bus) return bus.error();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int result = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", what,
                                    "Murmel", reason.c_str(), "block");
    int descriptor = -1;
    if (result >= 0) result = sd_bus_message_read(reply, "h", &descriptor);
    // The reply owns the descriptor it carries: keep a copy of our own.
    if (result >= 0 && (descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3)) < 0) result = -errno;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return result < 0 ? result : descriptor;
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
    log().notice("Took the idle-sleep assertion");
}

PowerAssertion::~PowerAssertion() { release(); }

void PowerAssertion::release() {
    int descriptor = -1;
    {
        std::lock_guard lock(mutex_);
        descriptor = inhibitor_.release();
    }
    if (descriptor < 0) return;
    if (::close(descriptor) != 0 && errno != EINTR) {
        log().error("Could not release the idle-sleep assertion (error %{public}d)", {std::to_string(-errno)});
        return;
    }
    log().notice("Released the idle-sleep assertion");
}

}  // namespace auren
