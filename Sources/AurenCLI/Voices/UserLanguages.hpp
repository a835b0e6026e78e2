#pragma once

#include <string>
#include <vector>

#include "AurenCore/Base/Environment.hpp"

// The user's preferred languages as the tool's voices and its hear-back
// check ask for them: LANGUAGE's entries, else the locale of LC_ALL,
// LC_MESSAGES or LANG (the first set), written as language tags
// ("en_CA.UTF-8" gives "en-CA"); "C" and "POSIX" name none.
namespace auren::UserLanguages {

std::vector<std::string> preferredTags(const Environment& environment);

}  // namespace auren::UserLanguages
