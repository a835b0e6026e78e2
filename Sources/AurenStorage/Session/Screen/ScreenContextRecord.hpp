#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"
#include "AurenStorage/Session/Screen/ScreenKeyframe.hpp"

namespace auren {

// The content of screen/context.json: the keyframes of a meeting's shared
// screen, in order of start, and who is writing them. `captureID` names the
// capture run adding keyframes, `ocrID` the text recognition pass storing
// lines; each clears its own when it is done. `failure` says why capture or
// recognition ended early ("captureFailed", "storageFailed", "storageLimit",
// "imageUnavailable"); the store treats it as opaque text.
//
// The schema version is not stored in the value: a record is written as
// version 1 while no keyframe carries `display` or `bytes`, else as 2.
struct ScreenContextRecord {
    std::string sessionID{};
    std::vector<ScreenKeyframe> frames{};
    std::int64_t imageBytes = 0;  // running total of the stored image bytes
    std::optional<std::string> captureID{};
    std::optional<std::string> ocrID{};
    std::optional<std::string> failure{};

    // The version this record encodes as.
    std::int64_t schemaVersion() const;

    // The distinct confident lines (confidence 0.6 or more, trimmed, compared
    // without letter case) of the keyframes overlapping [from, to] (touching
    // counts), in order, as long as they fit within `maximumCharacters`
    // user-perceived characters; a line that does not fit is skipped and a
    // later, shorter one may still fit.
    std::vector<std::string> words(double from, double to, std::int64_t maximumCharacters) const;

    // Words of those lines (800 characters) that could be vocabulary: at
    // least 3 characters, at least one letter, not an excluded term (compared
    // lower-cased); each once (letter case counting), in order of appearance.
    std::vector<std::string> candidates(const std::vector<std::string>& excluding, double from, double to) const;

    // The distinct displays of the keyframes (by id), in order of first appearance.
    std::vector<ScreenDisplay> displays() const;

    // The label of the keyframe's display; nothing while the record shows
    // fewer than two displays.
    std::optional<std::string> displayLabel(const ScreenKeyframe& keyframe) const;
    // One label per keyframe, all empty while there are fewer than two displays.
    std::vector<std::optional<std::string>> displayLabels() const;

    // Where a new keyframe starting at `start` goes in `frames`: after every
    // keyframe whose start is not later. A start that is not a number gives 0.
    std::size_t insertionIndex(double start) const;

    bool operator==(const ScreenContextRecord&) const = default;

private:
    // Whether the keyframes on the main display show more than one display
    // (the main display changed during the meeting).
    bool severalMainDisplays() const;
};

void to_json(nlohmann::json& j, const ScreenContextRecord& value);
void fromJSON(const JSONReader& reader, ScreenContextRecord& value);

}  // namespace auren
