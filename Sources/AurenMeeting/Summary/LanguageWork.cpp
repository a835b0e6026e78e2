/*
 * Words the notice about languages missing from a transcript, and writes and reads the finding
 * behind it as JSON. The two flags alone decide whether there is a notice and which advice it
 * gives.
 */
#include "AurenMeeting/Summary/LanguageWork.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/PostProcessing/Languages/LanguageStageUtilities.hpp"

namespace auren {

std::optional<std::string> LanguageWork::message() const {
    std::string base = LanguageStage::names(languages);
    base += languages.size() == 1 ? " is" : " are";
    base += " missing from the transcript.";
    // Tested before ready, so edited labels lead to the command-line advice even when ready is
    // also true. With neither flag set there is no message, although languages are missing.
    if (labelsEdited) {
        return base + " Speaker labels were edited, so Label Speakers does not detect the languages again. To " +
               "detect them and label speakers again (names carry over), run murmel session languages with " +
               "--force.";
    }
    if (ready) return base + " Choose Label Speakers to detect the languages again.";
    return std::nullopt;
}

void to_json(nlohmann::json& j, const LanguageWork& work) {
    j = nlohmann::json::object();
    j["languages"] = work.languages;
    j["labelsEdited"] = work.labelsEdited;
    j["ready"] = work.ready;
}

void fromJSON(const JSONReader& reader, LanguageWork& work) {
    work.languages = reader.required<std::vector<std::string>>("languages");
    work.labelsEdited = reader.required<bool>("labelsEdited");
    work.ready = reader.required<bool>("ready");
}

}  // namespace auren
