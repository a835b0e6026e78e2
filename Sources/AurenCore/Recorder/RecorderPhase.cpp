/*
 * Reads a phase in two steps, decoding then lookup; the fallback covers only a failed lookup.
 */
#include "AurenCore/Recorder/RecorderPhase.hpp"

#include <string>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

void fromJSON(const JSONReader& reader, RecorderPhase& out) {
    out = fromRawValue<RecorderPhase>(reader.decode<std::string>()).value_or(RecorderPhase::unknown);
}

}  // namespace auren
