/*
 * Turns a free-byte count into a verdict or a text, keeping no state between calls. Before a
 * recording, startCheck weighs free space against an hourly budget that grows with the number of
 * tracks. During it, runtimeCheck uses fixed thresholds, and the caller must carry the returned
 * flag into the next call. renderCheck answers for rendering separately, with its own reserve.
 */
#include "AurenMeeting/Live/Recorder/DiskPolicy.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/Base/NumberText.hpp"

namespace auren {

namespace {

constexpr std::int64_t startReserve = 2'000'000'000;
constexpr std::int64_t renderReserve = 1'000'000'000;
constexpr std::int64_t runtimeStopBelow = 500'000'000;
constexpr std::int64_t runtimeWarnBelow = 2'000'000'000;
// Lies above the warning threshold, so free space hovering around 2 GB doesn't repeat the warning.
constexpr std::int64_t runtimeRearmAbove = 2'500'000'000;

// Gigabytes with one decimal.
std::string gigabytes(double bytes) {
    return NumberText::fixed(bytes / 1e9, 1);
}

std::string hoursText(double hours) {
    // The size limit also keeps the cast to long long below within range.
    if (!std::isfinite(hours) || std::fabs(hours) >= 1e9) return "? h";
    if (hours == std::trunc(hours)) return std::to_string(static_cast<long long>(hours)) + " h";
    return NumberText::fixed(hours, 1) + " h";
}

int trackCount(AudioSource source) {
    return source == AudioSource::microphoneAndSystem ? 2 : 1;
}

}  // namespace

std::int64_t DiskPolicy::captureBytesPerHour(AudioSource source) {
    return 345'600'000 * trackCount(source);
}

std::int64_t DiskPolicy::budgetBytesPerHour(AudioSource source) {
    return captureBytesPerHour(source) + renderBytesPerHour * trackCount(source);
}

DiskVerdict DiskPolicy::startCheck(std::int64_t freeBytes, AudioSource source) {
    const std::int64_t budget = budgetBytesPerHour(source);
    // One track budgets 460,800,000 bytes an hour, so it needs 3,843,200,000 to start and
    // 5,686,400,000 to start without a warning.
    const std::int64_t needed = 4 * budget + startReserve;
    const double free = static_cast<double>(freeBytes);
    if (freeBytes < needed) {
        return DiskVerdict::refuse("Not enough free disk space to record: " + gigabytes(free) +
                                   " GB free, and a 4-hour recording needs " +
                                   gigabytes(static_cast<double>(needed)) + " GB. Free up space and try again.");
    }
    if (freeBytes >= 8 * budget + startReserve) return DiskVerdict::ok();
    // Rounded down so the text doesn't promise too much: 5 GB free with one track gives 3.0 /
    // 0.4608 = 6.5, shown as 6 h.
    const double hours = std::floor((free - static_cast<double>(startReserve)) / static_cast<double>(budget));
    return DiskVerdict::warn("Free disk space is low (" + gigabytes(free) + " GB free, enough for about " +
                             hoursText(hours) + " of recording). The recording stops by itself if space runs out.");
}

std::pair<DiskVerdict, bool> DiskPolicy::runtimeCheck(std::int64_t freeBytes, bool warned) {
    if (freeBytes < runtimeStopBelow) {
        // A negative count is shown as 0 MB, and division truncates, so 499,999,999 bytes reads
        // 499 MB and never 500.
        const std::int64_t megabytes = std::max<std::int64_t>(freeBytes, 0) / 1'000'000;
        return {DiskVerdict::stop("Free disk space fell below 500 MB (" + std::to_string(megabytes) +
                                  " MB free); the recording stopped to keep the saved audio safe."),
                warned};
    }
    if (freeBytes < runtimeWarnBelow) {
        if (warned) return {DiskVerdict::ok(), true};
        return {DiskVerdict::warn("Free disk space is below 2 GB (" + gigabytes(static_cast<double>(freeBytes)) +
                                  " GB free); the recording stops by itself below 500 MB."),
                true};
    }
    // The flag survives between 2 and 2.5 GB: after a warning at 1.9 GB, 2.3 GB keeps it set and a
    // return to 1.9 GB stays silent, while 2.6 GB clears it.
    return {DiskVerdict::ok(), warned && freeBytes <= runtimeRearmAbove};
}

bool DiskPolicy::renderCheck(std::int64_t freeBytes, double renderSeconds, int tracks) {
    // Negative tracks or seconds would lower the need below the reserve, so they are refused, as
    // are non-finite seconds.
    if (tracks < 0) return false;
    if (!std::isfinite(renderSeconds) || renderSeconds < 0) return false;
    // Two tracks of 1800 seconds need 0.5 * 115,200,000 * 2 plus the reserve, 1,115,200,000 bytes.
    const double needed = renderSeconds / 3600 * static_cast<double>(renderBytesPerHour) * tracks +
                          static_cast<double>(renderReserve);
    return needed <= static_cast<double>(freeBytes);
}

std::string DiskPolicy::estimateText(AudioSource source, double hours, std::int64_t freeBytes) {
    // Guards the size alone; hoursText gets the original value, so NaN reads as 0.0 GB for "? h".
    const double clamped = std::isfinite(hours) && hours >= 0 ? hours : 0;
    return "\u2248" + gigabytes(static_cast<double>(captureBytesPerHour(source)) * clamped) + " GB for " +
           hoursText(hours) + " \u00B7 " + gigabytes(static_cast<double>(freeBytes)) + " GB free";
}

}  // namespace auren
