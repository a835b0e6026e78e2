/*
 * Words the meeting list's sentence about missing languages and defines the JSON functions of
 * `LanguageWork`.
 */
#include "AurenMeeting/Finishing/Summary/LanguageWork.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"

namespace auren {

std::optional<std::string> LanguageWork::message() const {
    std::string base = LanguageStage::names(languages);
    base += languages.size() == 1 ? " is" : " are";
    base += " missing from the transcript.";
    // Edited labels are checked before `ready`, because the advice to choose Label Speakers would
    // not help then, even when the work could be done now.
    if (labelsEdited) {
        return base + " Speaker labels were edited, so Label Speakers does not detect the languages again. To " +
               "detect them and label speakers again (names carry over), run murmel session languages with " +
               "--force.";
    }
    if (ready) return base + " Choose Label Speakers to detect the languages again.";
    // Neither blocked nor ready, so the sentence built so far is dropped.
    return std::nullopt;
}

constexpr auto languageWorkFields = AUREN_JSON_FIELDS(LanguageWork, languages, labelsEdited, ready);

AUREN_JSON_TREE_FUNCTIONS(LanguageWork, languageWorkFields)

}  // namespace auren
