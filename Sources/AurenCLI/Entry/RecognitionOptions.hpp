#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Transcript/SpeechBackend.hpp"

namespace CLI {
class App;
}

namespace auren {

struct SpeechService;

// The --locale and --backend options of the commands that recognise speech.
// --locale is taken as written; --backend takes "speech" (the default) or
// "dictation", and the parser refuses any other word.
struct RecognitionOptions {
    std::optional<std::string> locale;
    SpeechBackend backend = SpeechBackend::speech;

    // Declares both options on the command's parser node; the values land
    // in this object when the arguments are parsed.
    void configure(CLI::App& app);

    // --locale when given; otherwise the back end's supported locale closest
    // to the user's preferred languages and region, "en-CA" when none is.
    std::string resolvedLocale(const SpeechService& speech, std::stop_token token = {}) const;
};

}  // namespace auren
