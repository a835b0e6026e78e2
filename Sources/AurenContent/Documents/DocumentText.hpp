#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Text files of any of the Unicode encodings as the readers take them.
namespace auren::DocumentText {

enum class Encoding { utf8, utf16LittleEndian, utf16BigEndian, utf32LittleEndian, utf32BigEndian };

struct ByteOrderMark {
    std::size_t length = 0;
    Encoding encoding = Encoding::utf8;

    bool operator==(const ByteOrderMark&) const = default;
};

// The byte-order mark the bytes start with (UTF-32 little-endian is tried
// before UTF-16 little-endian, whose mark begins it); none without one.
std::optional<ByteOrderMark> byteOrderMark(std::string_view bytes);

// The bytes after a byte-order mark, always taken: each ill-formed UTF-8
// sequence (one U+FFFD a maximal ill-formed subpart), unpaired surrogate,
// out-of-range value and truncated code unit becomes U+FFFD. Nothing without
// a mark. Line ends are left as they are.
std::optional<std::string> decodeMarked(std::string_view bytes);

// The bytes well-formed in the encoding their mark names (UTF-8 without
// one), line ends made LF; nothing when any sequence is ill-formed or a
// UTF-16 or UTF-32 text does not end on a whole code unit.
std::optional<std::string> decodeStrictly(std::string_view bytes);

// Decodes bytes as text. A byte-order mark selects UTF-8, UTF-16 or UTF-32
// (big- or little-endian; the mark itself is dropped), and what follows it
// is always taken, with U+FFFD for each ill-formed sequence, unpaired
// surrogate or truncated code unit. Without a mark the bytes must be
// well-formed UTF-8, else nothing. Carriage-return line ends, alone or
// before a line feed, become line feeds.
std::optional<std::string> decode(std::string_view bytes);

// The text without a leading U+FEFF (one, if there are several).
std::string withoutByteOrderMark(std::string_view text);

// CR LF, then every lone CR, made LF; the text unchanged when it has no CR.
std::string withLFLineEndings(std::string_view text);

// The mark dropped, then the line ends made LF.
std::string normalized(std::string_view text);

// read(fd, bytes, count), as the file is read.
using ReadStep = std::function<ssize_t(int fd, void* bytes, std::size_t count)>;

// A text file as the `say` command takes it: opened only when it is a
// regular file (links followed), refused after at most `maximumBytes` + 1
// bytes read ("<path> is larger than <N> MB."), decoded strictly and refused
// when that fails or leaves only white space ("<path> is empty or is not
// UTF-8 text."). Every failure is AurenError::invalidInput, but for a failed
// read, which is AurenError::io.
std::string readTextFile(const std::string& path, std::int64_t maximumBytes, const ReadStep& read = {});

}  // namespace auren::DocumentText
