/*
 * Builds each preset as a fresh value, so a caller may change the options it got without affecting
 * others.
 */
#include "AurenSpeech/Engine/TranscriberOptions.hpp"

namespace auren::TranscriberPreset {

TranscriberOptions timeIndexedProgressiveTranscription() {
    return {{ReportingOption::volatileResults}, {AttributeOption::audioTimeRange}};
}

TranscriberOptions timeIndexedLongDictation() { return {{}, {AttributeOption::audioTimeRange}}; }

}  // namespace auren::TranscriberPreset
