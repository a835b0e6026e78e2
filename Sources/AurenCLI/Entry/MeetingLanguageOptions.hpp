#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCLI/Entry/RecognitionOptions.hpp"

namespace CLI {
class App;
}

namespace auren {

struct SpeechService;

// The --languages option of the commands that record or import a meeting: up
// to three languages instead of the single --locale of the recognition
// options. The first is transcribed live; after the recording each is
// transcribed again and the transcript keeps, passage by passage, the one
// that fits.
struct MeetingLanguageOptions {
    // The option as typed, none when it was not given.
    std::optional<std::string> languages;

    // What the options give a recording: the live locale, and the meeting's
    // languages (empty for a one-language meeting).
    struct Resolved {
        std::string locale;
        std::vector<std::string> languages;

        bool operator==(const Resolved&) const = default;
    };

    // Declares --languages on the command's parser node.
    void configure(CLI::App& app);

    // Run by the command's own validation: --languages beside --locale ("Use
    // --locale or --languages, not both."), or a list that names no language,
    // more than three, or one language twice, is a ValidationError with the
    // language rules' sentence.
    void validate(const RecognitionOptions& recognition) const;

    // The cleaned list's first language as the locale, and the whole list
    // when it holds two or three; without languages, the recognition
    // options' resolved locale and no list. Relies on `validate` having run.
    Resolved resolved(const RecognitionOptions& recognition, const SpeechService& speech,
                      std::stop_token token = {}) const;
};

}  // namespace auren
