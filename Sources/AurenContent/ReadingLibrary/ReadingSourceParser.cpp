#include "AurenContent/ReadingLibrary/ReadingSourceParser.hpp"

#include <sys/stat.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

#include "AurenContent/Documents/Loading/DocumentLoader.hpp"
#include "AurenContent/ReadingLibrary/ReadingAddress.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"

namespace auren {

namespace ReadingSourceParser {

namespace {

// The code points of UTF-8 text with their byte ranges; a malformed byte
// counts as one code point that is nothing in particular.
struct ParserCodePoint {
    // Negative where U8_NEXT met malformed UTF-8, so the tests below check the sign before they
    // ask ICU about the character.
    UChar32 value;
    std::size_t start;
    std::size_t end;
};

// U8_NEXT moves offset past what it has read, so the ranges follow one another without gaps: a
// two-byte letter and a full stop give 0 to 2 and 2 to 3.
std::vector<ParserCodePoint> parserCodePoints(std::string_view text) {
    std::vector<ParserCodePoint> points;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(text.data(), offset, length, c);
        points.push_back({c, static_cast<std::size_t>(start), static_cast<std::size_t>(offset)});
    }
    return points;
}

// The range 0x0A to 0x0D takes in line feed, vertical tab, form feed and carriage return; the
// others are next line and the Unicode line and paragraph separators.
bool parserIsLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// White space on a line: tabs and the space separators.
bool parserIsSpace(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

bool parserIsWhiteSpace(UChar32 c) { return c >= 0 && (u_isUWhiteSpace(c) || parserIsLineBreak(c)); }

// Works on code points, so a multi-byte space such as U+00A0 is cut off whole. The result is a
// view into text and must not outlive it; text made up of trimmed characters alone gives an empty
// view.
std::string_view parserTrimmed(std::string_view text, bool (*isTrimmed)(UChar32)) {
    const auto points = parserCodePoints(text);
    std::size_t first = 0;
    while (first < points.size() && isTrimmed(points[first].value)) ++first;
    std::size_t last = points.size();
    while (last > first && isTrimmed(points[last - 1].value)) --last;
    if (first == last) return {};
    return text.substr(points[first].start, points[last - 1].end - points[first].start);
}

std::string parserLowered(std::string_view text) {
    std::string lowered(text);
    // std::tolower is undefined for negative values other than EOF, which UTF-8 bytes above 0x7F
    // are where char is signed; hence the unsigned char parameter.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

bool parserIsDocumentExtension(std::string_view lowered) {
    return std::find(DocumentLoader::supportedExtensions.begin(), DocumentLoader::supportedExtensions.end(),
                     lowered) != DocumentLoader::supportedExtensions.end();
}

std::string parserLastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "Book.PDF" gives "pdf" and "a.tar.gz" gives "gz". A name whose last dot is its first or last
// character, as in ".profile" or "draft.", has no extension.
std::string parserExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return parserLowered(name.substr(dot + 1));
}

Parsed parserWeb(std::string_view text) {
    const auto scheme = ReadingAddress::scheme(text);
    const auto host = ReadingAddress::host(text);
    if (ReadingAddress::isURL(text) && scheme && parserLowered(*scheme) == "https" && host && !host->empty())
        return ReadingSource::web(std::string(text));
    return ReadingSourceProblem{"Not a valid web address: " + std::string(text)};
}

// The lookup comes before the extension test, so a missing file is reported as missing whatever
// its name. A folder passes just when its extension marks a package, so "Notes.rtfd" is taken and
// a folder called "Old.pdf" is refused as a folder.
Parsed parserFile(const std::string& given, const DirectoryCheck& isDirectory) {
    const std::string path = RawFilePath::url(given);
    const std::string name = parserLastComponent(path);
    const auto directory = isDirectory(path);
    if (!directory) return ReadingSourceProblem{"No file at " + ReadingAddress::homeShortened(path) + "."};
    const std::string extension = parserExtension(name);
    if (*directory) {
        if (isPackageExtension(extension)) return ReadingSource::file(path);
        return ReadingSourceProblem{name + " is a folder. Choose " + std::string(kinds) + "."};
    }
    if (parserIsDocumentExtension(extension)) return ReadingSource::file(path);
    return ReadingSourceProblem{name + " cannot be read. Choose " + std::string(kinds) + "."};
}

void parserAdd(Gathered& gathered, Parsed parsed) {
    if (auto* problem = std::get_if<ReadingSourceProblem>(&parsed)) {
        gathered.problems.push_back(std::move(*problem));
        return;
    }
    auto& source = std::get<ReadingSource>(parsed);
    // Equality covers the case, the address and the application, so the same file dropped twice is
    // listed once. Problems are not compared and may repeat.
    if (std::find(gathered.sources.begin(), gathered.sources.end(), source) == gathered.sources.end())
        gathered.sources.push_back(std::move(source));
}

}  // namespace

bool isPackageExtension(std::string_view lowered) { return lowered == "rtfd"; }

std::optional<bool> directoryCheck(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a folder counts as a folder, and a link whose target is
    // gone gives none.
    if (::stat(RawFilePath::system(path).c_str(), &status) != 0) return std::nullopt;
    return S_ISDIR(status.st_mode);
}

Parsed parse(std::string_view text, const DirectoryCheck& isDirectory) {
    const std::string_view trimmed = parserTrimmed(text, parserIsWhiteSpace);
    if (trimmed.empty()) return ReadingSourceProblem{"Paste a link, or choose a file to read."};
    const std::string lowered = parserLowered(trimmed);
    // Prefixes are tested on the lower-cased copy, but the trimmed original is passed on, because
    // paths and the later parts of an address can depend on case.
    if (lowered.starts_with("http://"))
        return ReadingSourceProblem{"Only https:// links can be read. Try the https:// form of the link."};
    if (lowered.starts_with("https://")) return parserWeb(trimmed);
    if (lowered.starts_with("file://")) {
        if (const auto path = ReadingAddress::filePath(trimmed)) return parserFile(*path, isDirectory);
        return ReadingSourceProblem{"Not a file address: " + std::string(trimmed)};
    }
    if (trimmed.front() == '/' || trimmed.front() == '~') return parserFile(std::string(trimmed), isDirectory);
    if (looksLikeAddress(trimmed)) return parserWeb("https://" + std::string(trimmed));
    return ReadingSourceProblem{"Not a link or a file: \u201C" + std::string(trimmed) +
                                "\u201D. Paste an https:// link, or choose " + std::string(kinds) + "."};
}

Gathered sources(const std::vector<std::string>& fileURLs, const std::vector<std::string>& urls,
                 const std::vector<std::string>& strings, const DirectoryCheck& isDirectory) {
    Gathered gathered;
    std::vector<std::string> paths;
    // The three inputs are tried in turn, and the first that yields an entry decides the outcome,
    // even if its entries all turn out to be problems. File URLs that do not decode to a path are
    // passed over without a problem.
    for (const auto& url : fileURLs)
        if (auto path = ReadingAddress::filePath(url)) paths.push_back(std::move(*path));
    if (!paths.empty()) {
        for (const auto& path : paths) parserAdd(gathered, parserFile(path, isDirectory));
        return gathered;
    }
    std::vector<std::string> links;
    // File addresses among the general URLs are skipped here; if nothing else is left, the texts
    // get their turn.
    for (const auto& url : urls)
        if (!ReadingAddress::filePath(url)) links.push_back(url);
    if (!links.empty()) {
        for (const auto& link : links) parserAdd(gathered, parse(link, isDirectory));
        return gathered;
    }
    for (const auto& text : strings) {
        std::size_t lineStart = 0;
        const auto points = parserCodePoints(text);
        // i runs one past the last code point so that a final line without a break is handled too.
        // For "a", CR, LF, "b" the lines are "a", an empty one between CR and LF, and "b"; the
        // blank test drops the empty one, which parse would otherwise answer with a problem.
        for (std::size_t i = 0; i <= points.size(); ++i) {
            if (i < points.size() && !parserIsLineBreak(points[i].value)) continue;
            const std::size_t lineEnd = i < points.size() ? points[i].start : text.size();
            const std::string_view line = std::string_view(text).substr(lineStart, lineEnd - lineStart);
            if (!parserTrimmed(line, parserIsSpace).empty()) parserAdd(gathered, parse(line, isDirectory));
            if (i < points.size()) lineStart = points[i].end;
        }
    }
    return gathered;
}

bool looksLikeAddress(std::string_view text) {
    const auto points = parserCodePoints(text);
    for (const auto& point : points)
        if (parserIsWhiteSpace(point.value)) return false;
    if (text.find('@') != std::string_view::npos) return false;
    const auto hostEnd = text.find_first_of("/?#");
    const std::string_view host = text.substr(0, hostEnd);
    // Splits the host at its dots and keeps empty pieces, so "example..com" and "example.com." are
    // refused in the loop below instead of being quietly joined up.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto dot = host.find('.', start);
        pieces.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (pieces.size() < 2) return false;
    for (const auto piece : pieces) {
        if (piece.empty()) return false;
        for (const auto& point : parserCodePoints(piece)) {
            const UChar32 c = point.value;
            if (c == '-') continue;
            if (c < 0) return false;
            const auto type = u_charType(c);
            const bool number = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
            if (!u_isalpha(c) && !number) return false;
        }
    }
    const auto last = parserCodePoints(pieces.back());
    if (last.size() < 2) return false;
    for (const auto& point : last)
        if (point.value < 0 || !u_isalpha(point.value)) return false;
    // A bare "notes.md" is more likely a document name than a host. With something after the host,
    // as in "notes.md/page", the text still counts as an address.
    if (hostEnd == std::string_view::npos && parserIsDocumentExtension(parserLowered(pieces.back()))) return false;
    return true;
}

}  // namespace ReadingSourceParser

}  // namespace auren
