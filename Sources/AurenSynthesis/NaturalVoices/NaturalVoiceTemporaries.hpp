#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The scratch folders the natural-voice tools make in a temporary folder:
// the natural-voice helper's, voice previews', the hear-back check's and the
// system-voice fallback's, each named by its prefix.
struct NaturalVoiceTemporaries {
    static constexpr std::array<std::string_view, 4> prefixes{"auren-natural-", "auren-preview-", "auren-check-",
                                                              "auren-fallback-"};
    static constexpr double maximumAge = 86400;  // seconds

    // Removes, with everything in them, the folders in `folder` whose name has
    // one of the prefixes, that belong to this user and were last modified
    // more than `maximumAge` before `now`; links and other entries stay, and
    // nothing is followed through a link. The names removed, in ascending
    // order; an entry that cannot be read or removed is skipped, and a folder
    // that cannot be listed gives none.
    static std::vector<std::string> sweep(const std::filesystem::path& folder, Date now,
                                          const SystemEnv& env);
};

}  // namespace auren
