#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/MeetingStart/MeetingStartEnvironment.hpp"
#include "AurenAudio/Capture/InputDevices.hpp"
#include "AurenCore/Session/AudioSource.hpp"

namespace auren {

// The colour a row's text is drawn in.
enum class MeetingStartTone { normal, secondary, orange, red };

// One row's text and colour.
struct MeetingStartLine {
    std::string text;
    MeetingStartTone tone = MeetingStartTone::normal;

    bool operator==(const MeetingStartLine&) const = default;
};

// What the New Meeting Recording panel's rows say for one environment and
// the languages chosen, and how a choice of languages changes them: pure
// functions, no widgets.
namespace MeetingStartRows {

// A locale's name for people to read.
using NameOf = std::function<std::string(const std::string& locale)>;

// The microphone that will be used; without a default input it blocks the
// start unless the computer's audio is recorded.
struct Microphone {
    MeetingStartLine line;
    bool blocksStart = false;
    bool operator==(const Microphone&) const = default;
};
Microphone microphone(const InputDevices& devices, AudioSource source);

// The free-space estimate for 3 hours and the verdict before a recording;
// a refusal blocks the start.
struct Disk {
    MeetingStartLine line;
    bool blocksStart = false;
    bool operator==(const Disk&) const = default;
};
Disk disk(const std::optional<std::int64_t>& freeBytes, AudioSource source);

// The speaker-label models and their Install… button; they never block the
// start.
struct Speakers {
    MeetingStartLine line;
    bool installShown = false;
    bool installEnabled = true;
    bool operator==(const Speakers&) const = default;
};
Speakers speakers(const MeetingStartEnvironment& environment);

// The speech models of the chosen languages and the Model row's Install…
// button (installing `installTarget`); `languageChosen` is false while no
// meeting language is known, which blocks the start.
struct Model {
    MeetingStartLine line;
    bool languageChosen = false;
    bool installShown = false;
    bool installEnabled = true;
    std::optional<std::string> installTarget;
    bool operator==(const Model&) const = default;
};
Model model(const MeetingStartEnvironment& environment, const std::vector<std::string>& chosen, const NameOf& nameOf);

// The groups both language menus offer: the environment's, after a group of
// their own for each chosen locale no group lists (in the chosen order).
std::vector<std::vector<std::string>> offeredGroups(const std::vector<std::vector<std::string>>& languages,
                                                    const std::vector<std::string>& chosen);

// The Also detect title: "None", else the extras' names joined by ", ".
std::string alsoDetectTitle(const std::vector<std::string>& chosen, const NameOf& nameOf);

// One item of the Also detect menu: the empty locale is "None".
struct AlsoDetectItem {
    bool checked = false;
    bool enabled = true;
    bool operator==(const AlsoDetectItem&) const = default;
};
// "None" is checked without extras and always enabled; an extra is checked
// and enabled; any other locale is enabled only while a meeting language is
// chosen, fewer than three are, and it names none of their languages.
AlsoDetectItem alsoDetectItem(const std::string& locale, const std::vector<std::string>& chosen);

// The languages after picking `picked` as the meeting language: it, then the
// previous extras, cleaned as meeting languages (the old meeting language is
// dropped). None when `picked` is the meeting language already.
std::optional<std::vector<std::string>> pickedLanguage(const std::string& picked,
                                                       const std::vector<std::string>& chosen);

// The languages after choosing `value` in Also detect: the empty value clears
// the extras, an extra is removed, any other locale appended. None while no
// meeting language is chosen.
std::optional<std::vector<std::string>> toggledAlsoDetect(const std::string& value,
                                                          const std::vector<std::string>& chosen);

}  // namespace MeetingStartRows

}  // namespace auren
