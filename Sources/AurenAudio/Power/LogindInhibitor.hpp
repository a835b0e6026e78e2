#pragma once

#include <systemd/sd-bus.h>

#include <string>

namespace auren {

// logind's Inhibit(what, "Murmel", why, mode) on `bus`: the inhibitor's
// descriptor (close-on-exec, above 2, ours to close: the inhibitor lasts
// until it is closed), or the negative error number of the failure.
int takeLogindInhibitor(sd_bus* bus, const char* what, const std::string& why, const char* mode);

}  // namespace auren
