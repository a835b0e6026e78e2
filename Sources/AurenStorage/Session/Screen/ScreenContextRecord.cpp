/*
 * Answers questions about a meeting's keyframes and converts the record to and from JSON. The
 * queries keep no cached state: they walk `frames` anew on each call, so a result holds only until
 * the frames change. Candidate terms are cut from the filtered lines, and both label queries rest
 * on the same two facts: how many displays appear and whether several of them were main. Encoding
 * works the schema version out from the frames, and decoding refuses an unknown version before it
 * reads the fields.
 */
#include "AurenStorage/Session/Screen/ScreenContextRecord.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

using nlohmann::json;

namespace {

// A float like ScreenTextLine::confidence, so that both sides round 0.6 alike and a line at
// exactly 0.6 passes.
constexpr float minimumConfidence = 0.6F;
constexpr std::int64_t candidateBudget = 800;
constexpr std::size_t minimumCandidateLength = 3;

// Looks at the first scalar of each user-perceived character, so an accented letter counts by its
// base: "Q3" gives true, "2024" and an empty word give false.
bool holdsLetter(const std::string& word) {
    for (const auto& character : Graphemes::split(word)) {
        const auto scalar = Unicode::firstScalar(character);
        if (scalar && Unicode::isAlphabetic(*scalar)) return true;
    }
    return false;
}

}  // namespace

std::int64_t ScreenContextRecord::schemaVersion() const {
    const bool extended = std::any_of(frames.begin(), frames.end(), [](const ScreenKeyframe& frame) {
        return frame.display.has_value() || frame.bytes.has_value();
    });
    return extended ? 2 : 1;
}

std::vector<std::string> ScreenContextRecord::words(double from, double to, std::int64_t maximumCharacters) const {
    std::vector<std::string> result;
    // An infinite bound gives no lines rather than an open-ended range; callers must pass finite
    // times.
    if (!std::isfinite(from) || !std::isfinite(to) || from > to || maximumCharacters < 1) return result;
    std::set<std::string> seen;
    std::int64_t total = 0;
    for (const auto& frame : frames) {
        // Both ends are inclusive: for [10, 20] a keyframe that ends at 10 or starts at 20 still
        // counts.
        if (!(frame.start <= to && frame.end >= from) || !frame.lines) continue;
        for (const auto& line : *frame.lines) {
            if (line.confidence < minimumConfidence) continue;
            std::string text = Unicode::trimmedWhitespace(line.text);
            if (text.empty()) continue;
            // Noted as seen before the length test: `total` only grows, so a line that did not fit
            // now would not fit when a later keyframe repeats it.
            if (!seen.insert(Unicode::lowercased(text)).second) continue;
            const auto length = static_cast<std::int64_t>(Graphemes::count(text));
            // With a limit of 10, lines of 6, 5 and 4 characters give the first and the third: 6 +
            // 5 is over, 6 + 4 just fits.
            if (total + length > maximumCharacters) continue;
            total += length;
            result.push_back(std::move(text));
        }
    }
    return result;
}

std::vector<std::string> ScreenContextRecord::candidates(const std::vector<std::string>& excluding, double from,
                                                         double to) const {
    std::set<std::string> excluded;
    for (const auto& term : excluding) excluded.insert(Unicode::lowercased(term));
    std::vector<std::string> result;
    std::set<std::string> seen;
    for (const auto& line : words(from, to, candidateBudget)) {
        for (auto& word : Graphemes::splitAtWhitespace(line)) {
            if (Graphemes::count(word) < minimumCandidateLength || !holdsLetter(word)) continue;
            // Exclusion ignores letter case but the duplicate test below does not: the term "acme"
            // removes both "Acme" and "ACME", while without it both would be kept.
            if (excluded.contains(Unicode::lowercased(word))) continue;
            if (!seen.insert(word).second) continue;
            result.push_back(std::move(word));
        }
    }
    return result;
}

std::vector<ScreenDisplay> ScreenContextRecord::displays() const {
    std::vector<ScreenDisplay> result;
    std::unordered_set<std::uint32_t> seen;
    for (const auto& frame : frames) {
        const ScreenDisplay display = frame.source();
        // The first keyframe of an ID decides the number and main flag returned; keyframes without
        // a display all fall under the ID 0 that source() gives them.
        if (seen.insert(display.id).second) result.push_back(display);
    }
    return result;
}

bool ScreenContextRecord::severalMainDisplays() const {
    std::unordered_set<std::uint32_t> mainIDs;
    for (const auto& frame : frames) {
        const ScreenDisplay display = frame.source();
        if (display.isMain) mainIDs.insert(display.id);
    }
    return mainIDs.size() > 1;
}

std::optional<std::string> ScreenContextRecord::displayLabel(const ScreenKeyframe& keyframe) const {
    if (displays().size() < 2) return std::nullopt;
    return keyframe.source().label(severalMainDisplays());
}

// Settles the display count and the main-display question once for the whole list, where
// displayLabel walks the frames again on each call.
std::vector<std::optional<std::string>> ScreenContextRecord::displayLabels() const {
    std::vector<std::optional<std::string>> labels(frames.size());
    if (displays().size() < 2) return labels;
    const bool severalMain = severalMainDisplays();
    for (std::size_t i = 0; i < frames.size(); ++i) labels[i] = frames[i].source().label(severalMain);
    return labels;
}

// Relies on `frames` being in order of start. It searches from the end, so that a keyframe later
// than all others costs one comparison. For starts 1, 5, 5, 9 a new start of 5 gives index 3.
std::size_t ScreenContextRecord::insertionIndex(double start) const {
    // Comparisons with NaN are false, so the loop below would stop at once and give the end
    // instead.
    if (std::isnan(start)) return 0;
    std::size_t index = frames.size();
    while (index > 0 && frames[index - 1].start > start) --index;
    return index;
}

// The schema version is not among the fields: it is worked out from the
// frames when written, and checked before the fields are read. The image
// bytes are always written and read as 0 from a file without them.
constexpr auto screenContextRecordFields = std::tuple_cat(
    AUREN_JSON_FIELDS(ScreenContextRecord, sessionID, frames),
    std::tuple{JSONFields::defaulted("imageBytes", &ScreenContextRecord::imageBytes, std::int64_t{0})},
    AUREN_JSON_FIELDS(ScreenContextRecord, captureID, ocrID, failure));

void to_json(json& j, const ScreenContextRecord& value) {
    JSONFields::encode(j, value, screenContextRecordFields);
    j["schemaVersion"] = value.schemaVersion();
}

void fromJSON(const JSONReader& reader, ScreenContextRecord& value) {
    const auto version = reader.at("schemaVersion");
    const auto number = version.decode<std::int64_t>();
    // Both versions share one field list, since the keyframe fields that version 2 adds are
    // optional.
    if (number != 1 && number != 2) version.fail("Unsupported screen context schema version.");
    JSONFields::decode(reader, value, screenContextRecordFields);
}

}  // namespace auren
