/*
 * Builds a CoreSample from the affinity mask, the kernel's topology and stat files, and two
 * clocks. Both forms of `sample` settle the allowed cores and their physical count first, then
 * hand them to systemCoresTimed, which reads the times. A file that cannot be read becomes empty
 * text, which in turn becomes a physical count of 0 or a map without cores. The only state kept
 * between calls is the last set of allowed cores with its physical count, behind a mutex.
 */
#include "AurenCore/Env/SystemCores.hpp"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace auren::SystemCores {

// A file that does not open gives the same empty string as an empty one, which systemCoresNumber
// then refuses.
static std::string systemCoresLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    if (in) std::getline(in, text);
    return text;
}

// False when no digits lead the text, as strtol then leaves `end` at the start. Text after the
// number is ignored.
static bool systemCoresNumber(const std::string& text, long& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtol(begin, &end, 10);
    return end != begin;
}

static double systemCoresClock(clockid_t clock) {
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::size_t physicalCores(const std::filesystem::path& root, const std::vector<std::size_t>& cpus) {
    if (cpus.empty()) return 0;
    // Core ids can repeat from one package to the next, so a core is known by the pair. Two cpus
    // that both read package 0, core 0 count once; core 0 of package 1 counts again.
    std::set<std::pair<long, long>> cores;
    for (const std::size_t cpu : cpus) {
        const std::filesystem::path topology =
            root / "sys/devices/system/cpu" / ("cpu" + std::to_string(cpu)) / "topology";
        long package = 0;
        long core = 0;
        // One unreadable id voids the whole count, since leaving that cpu out would give a number
        // that is too low but looks real.
        if (!systemCoresNumber(systemCoresLine(topology / "physical_package_id"), package) ||
            !systemCoresNumber(systemCoresLine(topology / "core_id"), core))
            return 0;
        cores.insert({package, core});
    }
    return cores.size();
}

std::map<std::size_t, CoreSample::Times> coreTimes(const std::string& stat, double ticksPerSecond) {
    std::map<std::size_t, CoreSample::Times> cores;
    // Written as a negation so that NaN is refused too, along with zero and the -1 that sysconf
    // returns on failure.
    if (!(ticksPerSecond > 0)) return cores;
    std::istringstream lines(stat);
    std::string line;
    while (std::getline(lines, line)) {
        // The line of all cores has a space where this test wants a digit.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(3));
        std::size_t core = 0;
        // user nice system idle iowait irq softirq steal (guest time is in user already)
        std::array<unsigned long long, 8> ticks{};
        if (!(fields >> core)) continue;
        std::size_t read = 0;
        while (read < ticks.size() && fields >> ticks[read]) ++read;
        // Idle is the fourth column, so a shorter line cannot be split into idle and total.
        if (read < 4) continue;
        unsigned long long total = 0;
        for (std::size_t index = 0; index < read; ++index) total += ticks[index];
        // Waiting for I/O counts as idle. For "cpu0 100 0 50 800 50" at 100 ticks a second, idle
        // is 850 ticks and the total 1000, stored as 8.5 and 10 seconds.
        const unsigned long long idle = ticks[3] + (read > 4 ? ticks[4] : 0);
        cores[core] = {static_cast<double>(idle) / ticksPerSecond, static_cast<double>(total) / ticksPerSecond};
    }
    return cores;
}

// The reading's times: the cores' from `root`/proc/stat, the process's and the clock's now.
static CoreSample systemCoresTimed(const std::filesystem::path& root, std::vector<std::size_t> allowed,
                                   std::size_t physical) {
    CoreSample reading;
    std::ifstream in(root / "proc/stat");
    std::ostringstream stat;
    if (in) stat << in.rdbuf();
    reading.cores = coreTimes(stat.str(), static_cast<double>(::sysconf(_SC_CLK_TCK)));
    reading.processSeconds = systemCoresClock(CLOCK_PROCESS_CPUTIME_ID);
    reading.at = systemCoresClock(CLOCK_MONOTONIC);
    reading.allowed = std::move(allowed);
    reading.physicalCores = physical;
    return reading;
}

CoreSample sample(const std::filesystem::path& root, const std::vector<std::size_t>& allowed) {
    return systemCoresTimed(root, allowed, physicalCores(root, allowed));
}

static std::vector<std::size_t> systemCoresAllowed() {
    std::vector<std::size_t> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    // Also reached when the affinity call fails. hardware_concurrency may answer 0, and the floor
    // of 1 then yields cpu 0, so the list is never empty.
    if (cpus.empty())
        for (std::size_t cpu = 0; cpu < std::max(1U, std::thread::hardware_concurrency()); ++cpu) cpus.push_back(cpu);
    return cpus;
}

CoreSample sample() {
    // The topology does not change while the process runs: read once for
    // each set of allowed cores.
    static std::mutex mutex;
    static std::vector<std::size_t> known;
    static std::size_t knownPhysical = 0;
    std::vector<std::size_t> allowed = systemCoresAllowed();
    std::size_t physical = 0;
    {
        const std::lock_guard lock(mutex);
        // `known` starts empty and `allowed` never is, so the first call always reads the
        // topology.
        if (known != allowed) {
            knownPhysical = physicalCores("/", allowed);
            known = allowed;
        }
        // Copied under the lock, because another thread may replace the count once it is released.
        physical = knownPhysical;
    }
    return systemCoresTimed("/", std::move(allowed), physical);
}

CoreSampler sampler() {
    return {[] { return sample(); }, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

}  // namespace auren::SystemCores
