#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// A file that a command's option names (a vocabulary, a reference
// transcript), read the one way the tool reads such a file: the option's
// text with a leading "~" expanded, made absolute and standardised, and the
// symbolic links in it resolved; then the regular file there read whole,
// without following a link, up to a size cap. The file is left in place.
struct OptionFile {
    std::filesystem::path path;  // the resolved path read
    std::string bytes;

    // The path `text` names once resolved: commandPath's form with every
    // symbolic link along the part that exists resolved (the rest kept as
    // written); commandPath's form alone when the disk cannot be asked.
    static std::filesystem::path resolved(const std::string& text);

    // Reads the file `text` names. A file that does not exist is a
    // ValidationError "<what> <resolved path> does not exist." (so "The
    // vocabulary file" gives "The vocabulary file /home/me/words.json does
    // not exist."). The checked read's refusals pass through: a link or
    // anything but a regular file, a file over `maxBytes`, a failed read.
    // Read through the file steps of `env`.
    static OptionFile read(const std::string& text, std::string_view what, std::int64_t maxBytes,
                           const SystemEnv& env);
};

}  // namespace auren
