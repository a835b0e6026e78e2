/*
 * Gets a command's text from its arguments or, when there are none, from a descriptor that is read
 * up to a cap, decoded and checked for content.
 */
#include "AurenCLI/Console/ReadText.hpp"

#include <algorithm>
#include <cerrno>

#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

std::string readText(const std::vector<std::string>& arguments, int input) {
    if (!arguments.empty()) return joined(arguments, " ");
    // Without this test a command typed without text would sit waiting for keyboard input.
    if (::isatty(input) == 1) throw AurenError::invalidInput("Provide text as arguments or pipe it on stdin.");

    // One byte past the cap tells a longer input (a pipe from /dev/zero) from
    // one that fits, without reading it whole.
    const std::string bytes = readAtMost(input, maximumInputBytes + 1, "standard input");
    if (bytes.size() > maximumInputBytes) {
        throw AurenError::invalidInput("Standard input is larger than " +
                                       std::to_string(maximumInputBytes / 1'048'576) + " MB.");
    }
    const auto text = DocumentText::decode(bytes);
    if (!text || Unicode::trimmedWhitespace(*text).empty()) {
        throw AurenError::invalidInput("Input is empty or is not UTF-8 text.");
    }
    // Trimming served only the emptiness test; the caller gets the decoded text with its outer
    // white space.
    return *text;
}

std::string readAtMost(int input, std::size_t maximumBytes, const std::string& name) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < maximumBytes) {
        // The last request shrinks to what is still allowed, so the result never passes
        // maximumBytes.
        const std::size_t wanted = std::min(sizeof buffer, maximumBytes - bytes.size());
        const ssize_t count = ::read(input, buffer, wanted);
        // A signal that interrupts the read before any byte arrives is no failure; the same read
        // is tried again.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw AurenError::io("Cannot read " + name + ": " + systemReason(errno) + ".");
        // Zero means end of input; a short read does not, so a pipe that delivers in pieces is
        // read on.
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

}  // namespace auren
