#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/CoreSample.hpp"

namespace auren {

// Reads what the thread budget sizes the engines by: the cores this process
// may run on (its affinity), their physical cores (the kernel's topology
// files), each core's times (/proc/stat) and this process's CPU time. Reads
// only; what cannot be read is left unknown.
namespace SystemCores {

// This process's reading now.
CoreSample sample();
// The host's sampler: `sample`, and a pause that sleeps.
CoreSampler sampler();

// The reading for the cores `allowed` with the files under `root`
// (`root`/proc/stat, `root`/sys/devices/system/cpu/cpuN/topology/).
CoreSample sample(const std::filesystem::path& root, const std::vector<std::size_t>& allowed);

// The physical cores among `cpus` under `root`; 0 when a core's topology
// cannot be read.
std::size_t physicalCores(const std::filesystem::path& root, const std::vector<std::size_t>& cpus);

// Each core's times in /proc/stat's text (its "cpuN" lines; the line of
// all cores together is not one), in seconds at `ticksPerSecond`.
std::map<std::size_t, CoreSample::Times> coreTimes(const std::string& stat, double ticksPerSecond);

}  // namespace SystemCores
}  // namespace auren
