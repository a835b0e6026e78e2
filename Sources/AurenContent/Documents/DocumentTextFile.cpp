/*
 * Reads a text file under a size limit and returns its text only when it decodes strictly and
 * holds more than white space. The opened descriptor goes to readUpTo, and the bytes it returns
 * are measured before they are decoded. A refused opening, an oversized file and unusable text all
 * end as invalid input, a failed read as an I/O error.
 */
#include <unistd.h>

#include <cerrno>

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenContent/ReadingFiles/ReadingFileError.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::DocumentText {

namespace {

// At most `count` bytes of the file: each read asks for no more than what
// is still missing, so no more than `count` bytes are ever read.
std::string readUpTo(int fd, std::size_t count, const ReadStep& read, const std::string& path) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t answered = read ? read(fd, bytes.data() + got, count - got) : ::read(fd, bytes.data() + got, count - got);
        if (answered < 0) {
            // A signal interrupted the read; got is unchanged, so the same request is made again.
            if (errno == EINTR) continue;
            throw AurenError::io("Could not read " + path + ": " + systemReason(errno));
        }
        if (answered == 0) break;
        got += std::min(static_cast<std::size_t>(answered), count - got);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::string readTextFile(const std::string& path, std::int64_t maximumBytes, const ReadStep& read) {
    UniqueFD file;
    try {
        file = ReadingFileIO::openRegularFile(path, true);
    } catch (const ReadingFileError& error) {
        throw AurenError::invalidInput(error.message);
    }
    const std::size_t limit = maximumBytes < 0 ? 0 : static_cast<std::size_t>(maximumBytes);
    // One byte past the limit tells a full file from a larger one: with a limit of 1048576, a file
    // of that size passes, while 1048577 bytes read mean refusal.
    const std::string bytes = readUpTo(file.get(), limit + 1, read, path);
    if (bytes.size() > limit)
        throw AurenError::invalidInput(path + " is larger than " + std::to_string(maximumBytes / 1'048'576) + " MB.");
    const std::optional<std::string> text = decodeStrictly(bytes);
    if (!text || Unicode::trimmedWhitespace(*text).empty())
        throw AurenError::invalidInput(path + " is empty or is not UTF-8 text.");
    return *text;
}

}  // namespace auren::DocumentText
