/*
 * Turns a title into an output file name and works out how long the names made around that output
 * can get. `fileName` passes each candidate text through `sanitize`, which settles the characters,
 * and then `fitted`, which settles length and device names; `fitting` skips `sanitize` and uses
 * `fitted` only when the given name cannot stay as it is. Both measure with `fits` against a limit
 * the caller supplies, for which `nameLimit` asks the volume. The length functions build a sample
 * of each name and measure it once, keeping the result in a function-local static, so a changed
 * name pattern changes the length with it.
 */
#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"

#include <unistd.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <vector>

#include "AurenContent/ReadingLocks/ReadingOutputReservation.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/ScalarEncoding.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

// Only the length of this value matters to the callers: the samples it goes into are measured and
// thrown away.
std::string outputSampleUUID() { return newUUIDString(); }

std::string outputDottedExtension() { return "." + std::string(ReadingOutput::fileExtension); }

// The audio-book writer's temporary name beside `name`: "." (left out when
// the stem starts with one) + stem + "-" + UUID + "." + extension.
std::string writerTemporaryName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 does not start an extension, so ".hidden" is all stem, while "a.b.m4a"
    // splits into "a.b" and ".m4a".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string{};
    std::string temporary = (stem.rfind('.', 0) == 0 ? "" : ".") + stem + "-" + outputSampleUUID() + extension;
    // A long stem plus the added UUID can pass 255 bytes; the stem is then dropped for a fixed
    // short one, and the extension is kept.
    if (temporary.size() > 255) temporary = ".auren-book-" + outputSampleUUID() + extension;
    return temporary;
}

// Counts UTF-16 units without converting the text: a scalar from 0x10000 up takes a surrogate
// pair, so it counts as two. A zero-length scalar ends the count, since the index could not
// advance past it.
std::size_t outputNameUTF16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t index = 0; index < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, index);
        if (scalar.length == 0) break;
        units += scalar.value >= 0x10000 ? 2 : 1;
        index += scalar.length;
    }
    return units;
}

// Of these, only U+2028 and U+2029 lie outside the control category that `sanitize` also tests;
// without them here, both separators would stay in the name.
bool isOutputNameNewline(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isOutputNameEdge(char32_t c) { return c == ' ' || c == '.' || c == '-'; }

std::string trimmedOutputName(std::string_view text) { return Unicode::trimmed(text, isOutputNameEdge); }

// The title made a file-name stem, or none when nothing usable remains.
std::optional<std::string> sanitize(const std::optional<std::string>& text) {
    // Cleans in a fixed order: characters, white space, the 100-character cut, edges, then NFC.
    // For example, `Part 1/2: "Why?"` becomes `Part 1-2- Why`: the slash and colon turn into "-",
    // the quotes and question mark are dropped.
    if (!text) return std::nullopt;
    std::string cleaned;
    for (std::size_t index = 0; index < text->size();) {
        const Scalars::Scalar scalar = Scalars::at(*text, index);
        if (scalar.length == 0) break;
        index += scalar.length;
        const char32_t c = scalar.value;
        if (c == '"' || c == '*' || c == '<' || c == '>' || c == '?') continue;
        if (c == '/' || c == ':' || c == '\\' || c == '|') {
            cleaned += '-';
        } else if (u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR || isOutputNameNewline(c)) {
            // A space rather than nothing, so that words separated only by a line break or tab do
            // not run together; the split below reduces repeated spaces to one.
            cleaned += ' ';
        } else if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL)) {
            continue;
        } else {
            UTF8::appendScalar(cleaned, c);
        }
    }
    std::string joined;
    for (const std::string& piece : Graphemes::splitAtWhitespace(cleaned)) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    if (Graphemes::count(joined) > 100) joined = Graphemes::prefix(joined, 100);
    // Trimming has to follow the cut, because cutting at 100 characters can leave a space, dot or
    // hyphen at the new end.
    const std::string trimmed = trimmedOutputName(joined);
    if (trimmed.empty()) return std::nullopt;
    return Unicode::nfc(trimmed);
}

// A stem that fits with ".m4a", shortened a character at a time; a device
// name gets a "_" in front; none when nothing remains.
std::optional<std::string> fitted(const std::string& stem, std::int64_t limit) {
    // Works on whole graphemes, so shortening never splits a letter from its combining marks. The
    // inner loop drops characters from the end until the stem fits with its extension, or none are
    // left.
    std::vector<std::string> characters = Graphemes::split(stem);
    for (;;) {
        std::string shortened;
        for (;;) {
            shortened.clear();
            for (const std::string& character : characters) shortened += character;
            if (characters.empty() || ReadingOutput::fits(shortened + outputDottedExtension(), limit)) break;
            characters.pop_back();
        }
        // Trimming can only shorten the stem, so the result still fits and needs no second
        // measurement.
        const std::string trimmed = trimmedOutputName(shortened);
        if (trimmed.empty()) return std::nullopt;
        if (!ReadingOutput::isReserved(trimmed)) return trimmed;
        // The added "_" can make the name too long, so it goes through the fitting loop again.
        // With a limit of 7, "CON.m4a" fits but "_CON.m4a" has 8 bytes, which gives "_CO". A stem
        // starting with "_" is not a device name, so this happens at most once.
        characters = Graphemes::split("_" + trimmed);
    }
}

}  // namespace

namespace ReadingOutput {

std::size_t joinNameLength() {
    static const std::size_t length =
        (".auren-join-" + std::string(16, '0') + "-" + outputSampleUUID() + outputDottedExtension()).size();
    return length;
}

std::size_t temporaryNameLength() {
    // The join name starts with a dot, so the writer adds none; the result is longer than the join
    // name by "-" and one UUID.
    static const std::size_t length =
        writerTemporaryName(".auren-join-" + std::string(16, '0') + "-" + outputSampleUUID() + outputDottedExtension()).size();
    return length;
}

std::size_t outputFolderNameLength() {
    // The maximum covers names from several sources; a new kind of temporary file beside the
    // output has to be added here, or checks based on this length will miss it.
    static const std::size_t length =
        std::max({temporaryNameLength(), ReadingOutputReservation::longestNameLength,
                  (".auren-probe-" + outputSampleUUID()).size(), ReadingOutput::removalNameLength});
    return length;
}

std::size_t cacheFolderNameLength() {
    // Starts from the output folder's maximum, so this is never smaller than
    // `outputFolderNameLength`. The zeros stand in for 64-character fields, of which only the
    // width counts.
    static const std::size_t length = std::max({
        outputFolderNameLength(),
        (".auren-reading-" + std::string(64, '0') + ".lock").size(),
        (".auren-init-" + std::string(64, '0') + "-" + outputSampleUUID()).size(),
        (".auren-manifest-" + outputSampleUUID() + ".tmp").size(),
        (".invalid-" + outputSampleUUID() + "-part10000.caf").size(),
    });
    return length;
}

std::string fileName(const std::optional<std::string>& title, const std::optional<std::string>& fallback,
                     std::int64_t limit) {
    for (const auto* text : {&title, &fallback}) {
        if (const auto clean = sanitize(*text)) {
            if (const auto stem = fitted(*clean, limit)) return *stem + outputDottedExtension();
        }
    }
    return std::string(fallbackName) + outputDottedExtension();
}

std::string fitting(std::string_view name, std::int64_t limit) {
    std::string normal = Unicode::nfc(name);
    if (fits(normal, limit) && !isReserved(normal)) return normal;
    const std::string extension = outputDottedExtension();
    // The extension comes off before fitting because `fitted` reserves room for it and it is put
    // back below. "CON.m4a" becomes "_CON.m4a"; "aux.txt" has a different extension, which stays
    // in the stem and gives "_aux.txt.m4a".
    if (normal.size() >= extension.size() && normal.compare(normal.size() - extension.size(), extension.size(), extension) == 0)
        normal.erase(normal.size() - extension.size());
    const auto stem = fitted(normal, limit);
    return (stem ? *stem : std::string(fallbackName)) + extension;
}

bool fits(std::string_view name, std::int64_t limit) {
    // Without this test, a negative limit would become a huge unsigned bound and let every name
    // pass.
    if (limit < 0) return false;
    const auto bound = static_cast<std::size_t>(limit);
    // The decomposed form can be the longest of the three: U+0390 takes 2 bytes in UTF-8 but
    // decomposes into 3 UTF-16 units.
    return name.size() <= bound && outputNameUTF16Length(name) <= bound && outputNameUTF16Length(Unicode::nfd(name)) <= bound;
}

bool isReserved(std::string_view name) {
    // Built once, on first use. The entries are upper case because the stem is upper-cased before
    // the search, which compares whole stems: "COM1" matches, "COM10" does not.
    static const std::vector<std::string> reserved = [] {
        std::vector<std::string> names{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
        for (const char* device : {"COM", "LPT"}) {
            for (char digit = '0'; digit <= '9'; ++digit) names.push_back(std::string(device) + digit);
            for (const char* superscript : {"\u00B9", "\u00B2", "\u00B3"}) names.push_back(std::string(device) + superscript);
        }
        return names;
    }();
    // "con .txt" is cut to "con ", then to "con", and matches "CON". A name without a dot is
    // compared whole.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string upper = Unicode::uppercased(stem);
    return std::find(reserved.begin(), reserved.end(), upper) != reserved.end();
}

std::int64_t nameLimit(const std::string& folder) {
    // The override is returned as bound, without the range test that the volume's own answer goes
    // through.
    if (const auto& bound = ReadingOverrides::current().volumeNameLimit) return *bound;
    const long limit = ::pathconf(RawFilePath::system(folder).c_str(), _PC_NAME_MAX);
    // pathconf's failure value of -1 falls outside the range, so an unreadable folder gets the
    // default too. A reported 143 is used as it is, while 1024 gives 255.
    if (limit >= 1 && limit <= 254) return limit;
    return defaultNameLimit;
}

}  // namespace ReadingOutput

}  // namespace auren
