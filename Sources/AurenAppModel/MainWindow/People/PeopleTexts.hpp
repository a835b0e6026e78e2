#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"

// What the People section writes: the names of its lists, the person and
// sample summaries, the questions of its confirmations and the note derived
// from the store. Pure, but for the sample's date, which follows the
// default locale and the system's time zone.
namespace auren::PeopleTexts {

inline constexpr const char* rememberTitle = "Remember voices of people I name";
inline constexpr const char* consentNote =
    "Only remember people who agreed to it. Voiceprints are biometric data; they stay on this computer and are not "
    "included in backups.";
inline constexpr const char* footerNote =
    "Deleting a meeting keeps its voice samples unless you choose to forget them.";
inline constexpr const char* emptyTitle = "No remembered voices";
inline constexpr const char* emptyText =
    "Name a speaker in a meeting's Review and allow learning. Voiceprints stay on this computer.";
inline constexpr const char* openMeetings = "Open Meetings";
inline constexpr const char* noPerson = "No person selected";
inline constexpr const char* unreadable = "The people store could not be read.";
inline constexpr const char* calibrationOff =
    "Automatic names are off for new meetings: the calibration was reset when the voice samples changed. Meetings "
    "already named keep their names.";
inline constexpr const char* saving = "Saving\u2026";

// "1 sample", "2 samples": `count` and the singular or plural word.
std::string counted(std::size_t count, const std::string& singular, const std::string& plural);

// The name in the lists and the name label: " (you)" after the user's.
std::string listedName(const SpeakerProfile& person);

// "no samples"; "<n> · weak" when every sample is weak; otherwise
// "<n> · <duration of all the speech, weak samples included>".
std::string summary(const SpeakerProfile& person);

// The sample's speech: its duration, with " · weak" after a weak one's.
std::string speech(const VoiceprintSample& sample);

// "call" or "room".
std::string condition(const VoiceprintSample& sample);

// The day the sample was added, in the medium date style without a time.
std::string addedDate(Date date);

// The note the store itself calls for: the calibration line when it is not
// calibrated and carries a reset time; none otherwise.
std::optional<std::string> derivedNote(const SpeakerProfileDatabase& database);

// The question when Remember voices is switched off, with `samples` saved.
std::string rememberOffQuestion(std::size_t samples);

// The informative texts of forgetting one person (with `samples`) and of
// forgetting every voice (`samples` in all).
std::string forgetPersonText(std::size_t samples);
std::string forgetAllText(std::size_t samples);

}  // namespace auren::PeopleTexts
