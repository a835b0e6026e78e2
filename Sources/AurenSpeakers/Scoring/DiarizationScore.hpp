#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace auren {

// The diarization error rate of a hypothesis against a reference, with its
// three parts in seconds of scored time.
struct DiarizationScore {
    double referenceSeconds = 0;  // each simultaneous reference speaker counted
    double missSeconds = 0;
    double falseAlarmSeconds = 0;
    double confusionSeconds = 0;
    double der = 0;  // (miss + false alarm + confusion) / reference, a fraction
    std::map<std::string, std::string> mapping;  // reference speaker -> its hypothesis partner
    std::int64_t referenceSpeakers = 0;
    std::int64_t hypothesisSpeakers = 0;

    // One line for debugging.
    std::string description() const;

    bool operator==(const DiarizationScore&) const = default;
};

}  // namespace auren
