/*
 * Supplies the sentence failure texts begin with and one logger, built on first use and shared by
 * its callers.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"

namespace auren::LanguageStage {

std::string keepSentence(const std::optional<Transcript>& transcript) {
    return transcript ? "Kept the transcript as it was." : "No transcript was made.";
}

const Log& log() {
    static const Log logger("postprocess");
    return logger;
}

}  // namespace auren::LanguageStage
