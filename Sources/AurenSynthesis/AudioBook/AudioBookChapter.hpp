#pragma once

#include <string>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// One chapter of a written audio book.
struct AudioBookChapter {
    // The title as written into the chapter track.
    std::string title;
    // Seconds from the beginning of the audio book.
    double start = 0;

    bool operator==(const AudioBookChapter&) const = default;
};

// {"title", "start"}, both required when read.
void to_json(nlohmann::json& j, const AudioBookChapter& value);
void fromJSON(const JSONReader& reader, AudioBookChapter& value);

}  // namespace auren
