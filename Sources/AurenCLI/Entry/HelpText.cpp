/*
 * Finds the width to wrap help at and breaks long lines at spaces. wrapped splits the text at
 * newlines and passes each line to wrapLine, which asks continuationIndent where the following
 * lines should start. Nothing is kept between calls.
 */
#include "AurenCLI/Entry/HelpText.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace auren::HelpText {

namespace {

constexpr std::size_t fallbackWidth = 80;

// Code points in a UTF-8 text.
std::size_t columns(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of "é"
        // count as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// Where the continuation lines of `line` start.
std::size_t continuationIndent(const std::string& line, std::size_t width) {
    const std::size_t leading = line.find_first_not_of(' ');
    if (leading == std::string::npos) return 0;
    const std::size_t gap = line.find("  ", leading);
    if (gap != std::string::npos) {
        const std::size_t description = line.find_first_not_of(' ', gap);
        // A description starting past half the width would leave too narrow a column, so such a
        // line falls back to its own indentation. At width 80, "  --locale <locale>   Text" has
        // its description at column 22, within 40, and continues there.
        if (description != std::string::npos && columns(line.substr(0, description)) <= width / 2) {
            return columns(line.substr(0, description));
        }
    }
    return leading;
}

void wrapLine(const std::string& line, std::size_t width, std::string& out) {
    if (columns(line) <= width) {
        out += line;
        return;
    }
    const std::size_t indent = continuationIndent(line, width);
    const std::size_t leading = line.find_first_not_of(' ');
    // A line of nothing but spaces gives npos here: current takes the whole line, the loop is
    // skipped and the trimming leaves an empty line.
    std::string current = line.substr(0, leading);
    std::size_t position = leading;
    bool lineHasWord = false;
    while (position < line.size()) {
        const std::size_t wordEnd = std::min(line.find(' ', position), line.size());
        const std::string word = line.substr(position, wordEnd - position);
        const std::size_t spaceEnd = std::min(line.find_first_not_of(' ', wordEnd), line.size());
        const std::string spaces = line.substr(wordEnd, spaceEnd - wordEnd);
        // Without lineHasWord, a first word wider than the room would push out a blank line before
        // itself.
        if (lineHasWord && columns(current) + columns(word) > width) {
            while (!current.empty() && current.back() == ' ') current.pop_back();
            out += current;
            out += '\n';
            current = std::string(indent, ' ');
        }
        current += word;
        current += spaces;
        lineHasWord = true;
        position = spaceEnd;
    }
    while (!current.empty() && current.back() == ' ') current.pop_back();
    out += current;
}

}  // namespace

std::size_t width() {
    winsize size{};
    // A terminal may report 0 columns, which would put every word on its own line, so that counts
    // as unknown.
    if (::isatty(STDOUT_FILENO) == 1 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return fallbackWidth;
}

std::string wrapped(const std::string& text, std::size_t width) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        wrapLine(line, width, out);
        if (end == std::string::npos) break;
        out += '\n';
        // A final newline leaves start at the text's size, so the loop ends without adding another
        // line.
        start = end + 1;
    }
    return out;
}

}  // namespace auren::HelpText
