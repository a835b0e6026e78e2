/*
 * Writes the counters as one line of JSON, which a reader can split from other output at the line
 * feed.
 */
#include "AurenSpeech/Results/SpeechProbeCounters.hpp"

#include <nlohmann/json.hpp>

namespace auren {

std::string SpeechProbeCounters::probeLine() const {
    // The ordered type keeps the keys as inserted; the plain json type would sort them and put
    // acceptedFinalResults first. The order of these assignments is therefore the output order.
    nlohmann::ordered_json line;
    line["nativeFinalResults"] = nativeFinalResults;
    line["nativeFinalWords"] = nativeFinalWords;
    line["nativeVolatileResults"] = nativeVolatileResults;
    line["acceptedFinalResults"] = acceptedFinalResults;
    line["acceptedFinalWords"] = acceptedFinalWords;
    line["droppedFinalResults"] = droppedFinalResults;
    line["droppedFinalWords"] = droppedFinalWords;
    line["droppedFinalOverlapSeconds"] = droppedFinalOverlapSeconds;
    line["droppedFinalNovelSeconds"] = droppedFinalNovelSeconds;
    line["promotedVolatileResults"] = promotedVolatileResults;
    line["outputFinalResults"] = outputFinalResults;
    line["outputFinalWords"] = outputFinalWords;
    return line.dump() + "\n";
}

}  // namespace auren
