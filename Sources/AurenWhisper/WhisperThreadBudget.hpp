#pragma once

#include <cstddef>

namespace auren {

// What the machine gives the engine's decodes: the cores this process may
// run on, how many physical cores they are (hyper-threads of one core
// count once; 0: not known) and the load of the last minute (runnable
// tasks, as /proc/loadavg gives it).
struct WhisperCoreReadings {
    std::size_t allowedCores = 1;
    std::size_t physicalCores = 0;
    double load = 0.0;
    bool operator==(const WhisperCoreReadings&) const = default;
};

// How many threads the engine's decodes take together. Pure.
namespace WhisperThreadBudget {

// `asked` above 0 is taken as given. Otherwise the cores actually free:
// the allowed cores less the load (rounded to the nearest whole core), at
// least 1, and never more than the physical cores among the allowed ones.
// ggml's threads of a decode spin at every barrier, so a thread on a core
// that other work holds slows its whole decode down many times. The
// decodes running at once share the count evenly
// (WhisperSpanSchedule::decodeSplit), so none takes more than the physical
// cores over the decodes running at once.
int threads(int asked, const WhisperCoreReadings& readings);

}  // namespace WhisperThreadBudget
}  // namespace auren
