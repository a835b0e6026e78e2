/*
 * Gathers core counts and system load from the affinity mask and kernel text files. The
 * argument-free read() lists the CPUs this process may use and passes them to the other read(),
 * which looks up each one's topology under the given root. Failures never throw from the parsers;
 * they become fallback values.
 */
#include "AurenWhisper/WhisperCoreReader.hpp"

#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "AurenCore/Base/SideBySide.hpp"

namespace auren::WhisperCoreReader {

static std::string coreReaderText(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return {};
    std::string text;
    // Every file read here is one short line.
    std::getline(in, text);
    return text;
}

// Text after the leading digits is ignored; empty text, as from an unreadable file, gives false.
static bool coreReaderNumber(const std::string& text, long& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtol(begin, &end, 10);
    return end != begin;
}

double loadOfLastMinute(const std::string& loadavg) {
    const char* begin = loadavg.c_str();
    char* end = nullptr;
    const double load = std::strtod(begin, &end);
    // strtod also accepts "nan" and "inf", hence the finite check.
    if (end == begin || !std::isfinite(load) || load < 0.0) return 0.0;
    return load;
}

WhisperCoreReadings read(const std::filesystem::path& root, const std::vector<std::size_t>& cpus) {
    WhisperCoreReadings readings;
    readings.allowedCores = cpus.empty() ? 1 : cpus.size();
    // Core ids can repeat across packages, so the pair is the key; four CPUs reading (0,0), (0,1),
    // (0,0), (0,1) count as 2.
    std::set<std::pair<long, long>> cores;
    bool known = !cpus.empty();
    for (const std::size_t cpu : cpus) {
        const std::filesystem::path topology =
            root / "sys/devices/system/cpu" / ("cpu" + std::to_string(cpu)) / "topology";
        long package = 0;
        long core = 0;
        if (!coreReaderNumber(coreReaderText(topology / "physical_package_id"), package) ||
            !coreReaderNumber(coreReaderText(topology / "core_id"), core)) {
            // A partial set would undercount, so one unreadable CPU discards the whole count.
            known = false;
            break;
        }
        cores.insert({package, core});
    }
    readings.physicalCores = known ? cores.size() : 0;
    readings.load = loadOfLastMinute(coreReaderText(root / "proc/loadavg"));
    return readings;
}

WhisperCoreReadings read() {
    std::vector<std::size_t> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    // This fails when the kernel's mask is larger than cpu_set_t, leaving the list empty for the
    // fallback below.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    if (cpus.empty()) return {usableCores(), 0, loadOfLastMinute(coreReaderText("/proc/loadavg"))};
    return read("/", cpus);
}

}  // namespace auren::WhisperCoreReader
