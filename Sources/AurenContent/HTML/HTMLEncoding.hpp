#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// A page's bytes made text: a byte-order mark, else the character set the
// page declares, else strict UTF-8, else windows-1252, which never fails.
namespace auren::HTMLReader {

// A character set as the reader decodes it: UTF-8 and windows-1252 by its
// own rules, any other through ICU's converter of that name.
struct HTMLEncoding {
    enum class Kind { utf8, windows1252, converter };
    Kind kind = Kind::utf8;
    // ICU's name of the converter (for `converter`).
    std::string converter{};

    bool operator==(const HTMLEncoding&) const = default;
};

// The code points of the bytes 0x80-0x9F in windows-1252 (the WHATWG index;
// the five bytes it leaves unassigned are the C1 controls of their value).
extern const std::array<char32_t, 32> windows1252High;

// Every byte one scalar, 0x80-0x9F through `windows1252High`.
std::string windows1252(std::string_view bytes);

// The encoding a label names (ICU's aliases, in any case): UTF-16 and UTF-32
// of any byte order read as UTF-8, ISO-8859-1 and US-ASCII as windows-1252;
// none for an empty or unknown label.
std::optional<HTMLEncoding> encoding(std::string_view label);

// The bytes decoded in `encoding`: UTF-8 with each ill-formed sequence a
// U+FFFD, windows-1252 by its table, another encoding strictly, else with
// ICU's substitutions; none when the converter cannot be opened.
std::optional<std::string> lossy(std::string_view bytes, const HTMLEncoding& encoding);

// The page's bytes as text, the first that works of: the byte-order mark,
// the charset declared in the first 1024 bytes, strict UTF-8, windows-1252.
// A byte-order mark is dropped, but a U+FEFF the decoded text begins with
// is kept; line ends are left as they are.
std::string decodeKeepingMark(std::string_view bytes);

}  // namespace auren::HTMLReader
