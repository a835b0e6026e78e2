#pragma once

#include <optional>
#include <string>

namespace auren {

// The few metadata items of an audio book.
struct AudioBookMetadata {
    // The book's title (the file's song name; names the leading chapter).
    std::optional<std::string> title{};
    // The author (the file's artist).
    std::optional<std::string> author{};
    // The language as the caller gives it; languageTag makes it a tag.
    std::optional<std::string> language{};
    // Free comment text (the file's user comment).
    std::string comment;

    bool operator==(const AudioBookMetadata&) const = default;

    // The title as the file takes it (AudioBookWriter::fileText), only when
    // it holds a scalar that is neither white space nor a control or format
    // character: a title of spaces and invisible marks is no title.
    static std::optional<std::string> usableTitle(const std::optional<std::string>& title);

    // The caller's language as a tag of at most language, script and region
    // ("en_us " gives "en-US", "ZH-hant-tw" "zh-Hant-TW", "es-419"): none
    // unless it starts with an ISO 639 code of two or three letters other
    // than "und"; a script or region of the wrong shape is left out, with
    // everything after it.
    static std::optional<std::string> languageTag(const std::optional<std::string>& language);
};

}  // namespace auren
