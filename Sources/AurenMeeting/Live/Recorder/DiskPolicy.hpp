#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenMeeting/Live/Recorder/DiskVerdict.hpp"

namespace auren {

// The free-space rules of a recording, as pure functions. GB and MB in the
// texts are 10^9 and 10^6 bytes; numbers with one decimal are written as
// "%.1f" in the POSIX locale, whatever the user's locale.
struct DiskPolicy {
    // Bytes an hour of captured audio takes: 345,600,000 per track.
    static std::int64_t captureBytesPerHour(AudioSource source);
    // Bytes an hour of one rendered track takes.
    static constexpr std::int64_t renderBytesPerHour = 115'200'000;
    // Capture plus one render per track.
    static std::int64_t budgetBytesPerHour(AudioSource source);

    // Before a recording: refuse without room for 4 hours plus a 2 GB
    // reserve, warn without room for 8 hours, else ok.
    static DiskVerdict startCheck(std::int64_t freeBytes, AudioSource source);

    // While recording: stop below 500 MB, warn once below 2 GB. `warned` is
    // the caller's flag from the previous call; the new flag comes back with
    // the verdict (a given warning re-arms only above 2.5 GB).
    static std::pair<DiskVerdict, bool> runtimeCheck(std::int64_t freeBytes, bool warned);

    // Whether rendering `renderSeconds` of `tracks` tracks leaves 1 GB free.
    static bool renderCheck(std::int64_t freeBytes, double renderSeconds, int tracks);

    // The line shown before a meeting starts: "≈1.0 GB for 3 h · 12.3 GB free".
    static std::string estimateText(AudioSource source, double hours, std::int64_t freeBytes);
};

}  // namespace auren
