#include "AurenAudio/Power/LogindInhibitor.hpp"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cerrno>

namespace auren {

int takeLogindInhibitor(sd_bus* bus, const char* what, const std::string& why, const char* mode) {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL without its C compound literal
    sd_bus_message* reply = nullptr;
    int result = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", what,
                                    "Murmel", why.c_str(), mode);
    int descriptor = -1;
    if (result >= 0) result = sd_bus_message_read(reply, "h", &descriptor);
    // The reply owns the descriptor it carries: keep a copy of our own.
    if (result >= 0 && (descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3)) < 0) result = -errno;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return result < 0 ? result : descriptor;
}

}  // namespace auren
