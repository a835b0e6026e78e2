/*
 * Evaluates the delay line at a given time and defines the JSON functions of the fit from one
 * field list.
 */
#include "AurenSpeakers/Echo/EchoDelayFit.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren::EchoAnalysis {

std::optional<double> DelayFit::milliseconds(double seconds) const {
    if (!startMilliseconds || !driftMillisecondsPerHour) return std::nullopt;
    // Drift is per hour: start 40, drift 6 and 1800 seconds give 43.
    return *startMilliseconds + seconds * *driftMillisecondsPerHour / 3600;
}

constexpr auto echoDelayFitDelayFitFields =
    AUREN_JSON_FIELDS(DelayFit, windows, confidentWindows, agreeingWindows, startMilliseconds,
        driftMillisecondsPerHour);

AUREN_JSON_TREE_FUNCTIONS(DelayFit, echoDelayFitDelayFitFields)

}  // namespace auren::EchoAnalysis
