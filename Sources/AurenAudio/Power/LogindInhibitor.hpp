#pragma once

#include <string>

// The bus handle of sd-bus, declared here so that the header does not bring
// <systemd/sd-bus.h> to every file that includes it.
struct sd_bus;

namespace auren {

// logind's Inhibit(what, "Murmel", why, mode) on `bus`: the inhibitor's
// descriptor (close-on-exec, above 2, ours to close: the inhibitor lasts
// until it is closed), or the negative error number of the failure.
int takeLogindInhibitor(sd_bus* bus, const char* what, const std::string& why, const char* mode);

}  // namespace auren
