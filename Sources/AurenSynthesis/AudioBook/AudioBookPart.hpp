#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace auren {

// One rendered part to join into an audio book.
struct AudioBookPart {
    // An audio file that reads as interleaved signed 16-bit PCM.
    std::filesystem::path url;
    // Seconds of silence written before this part (the writer takes 0 to 3600).
    double silenceBefore = 0;
    // The title of the chapter that begins with this part; none for a part
    // that continues a chapter.
    std::optional<std::string> chapter{};

    bool operator==(const AudioBookPart&) const = default;
};

}  // namespace auren
