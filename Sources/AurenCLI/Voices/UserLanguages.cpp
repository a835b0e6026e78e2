/*
 * Takes the preferred languages in the order DictationLanguage gives them and turns underscores
 * into hyphens, so "en_CA" becomes "en-CA".
 */
#include "AurenCLI/Voices/UserLanguages.hpp"

#include <algorithm>

#include "AurenCore/Dictation/DictationLanguage.hpp"

namespace auren::UserLanguages {

std::vector<std::string> preferredTags(const Environment& environment) {
    std::vector<std::string> tags = DictationLanguage::preferredLanguages(environment);
    for (std::string& tag : tags) std::replace(tag.begin(), tag.end(), '_', '-');
    return tags;
}

}  // namespace auren::UserLanguages
