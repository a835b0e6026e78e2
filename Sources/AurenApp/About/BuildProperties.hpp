#pragma once

#include <optional>
#include <string>

namespace auren {

// What the build wrote about itself: the source revision it was made from,
// when it was made, the release tag of the source when it has one (each
// absent when the build could not tell), and the name of the program file
// the app runs as, and its version. The values are shown as they are.
struct BuildProperties {
    std::string version;
    std::optional<std::string> sourceRevision;
    std::optional<std::string> builtAt;
    std::optional<std::string> sourceTag;
    std::string bundleName;

    // This build's, from the header the build generates from git, and the
    // running program's file name.
    static BuildProperties current();
};

}  // namespace auren
