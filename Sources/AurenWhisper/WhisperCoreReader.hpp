#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "AurenWhisper/WhisperThreadBudget.hpp"

namespace auren {

// Reads what WhisperThreadBudget sizes the decodes by: the cores this
// process may run on, their physical cores from the kernel's topology
// files and the load of the last minute. Reads only; a file that cannot be
// read leaves its value unknown (physical cores 0, load 0).
namespace WhisperCoreReader {

// The readings of this process on this machine.
WhisperCoreReadings read();

// The readings for the logical cores `cpus` (their numbers) under `root`,
// where `root`/sys/devices/system/cpu/cpuN/topology/ and `root`/proc/loadavg
// are looked for.
WhisperCoreReadings read(const std::filesystem::path& root, const std::vector<std::size_t>& cpus);

// The first field of /proc/loadavg's text; 0 when it does not start with
// a number.
double loadOfLastMinute(const std::string& loadavg);

}  // namespace WhisperCoreReader
}  // namespace auren
