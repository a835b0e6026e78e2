/*
 * Builds the People section's wording from profiles, samples and counts. The three confirmation
 * texts get their number and noun from counted, durations come from TimeFormat, and the date is
 * formatted with ICU. The fixed sentences live in the header.
 */
#include "AurenAppModel/MainWindow/People/PeopleTexts.hpp"

#include <chrono>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "AurenCore/Dates/DateFormatting.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren::PeopleTexts {

// Zero takes the plural, as in "0 voice samples".
std::string counted(std::size_t count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string listedName(const SpeakerProfile& person) {
    return person.isSelf ? person.displayName + " (you)" : person.displayName;
}

std::string summary(const SpeakerProfile& person) {
    // This return must stay ahead of the loop: `allWeak` starts true, so a person without samples
    // would otherwise read as "0 · weak".
    if (person.samples.empty()) return "no samples";
    const std::string count = std::to_string(person.samples.size());
    bool allWeak = true;
    double seconds = 0;
    for (const VoiceprintSample& sample : person.samples) {
        // One sample that is not weak clears the flag for good. A weak sample of 30 seconds and a
        // normal one of 60 give the count 2 and the duration of 90 seconds.
        allWeak = allWeak && sample.weak;
        seconds += sample.speechSeconds;
    }
    if (allWeak) return count + " \u00b7 weak";
    return count + " \u00b7 " + TimeFormat::duration(seconds);
}

std::string speech(const VoiceprintSample& sample) {
    const std::string length = TimeFormat::duration(sample.speechSeconds);
    return sample.weak ? length + " \u00b7 weak" : length;
}

std::string condition(const VoiceprintSample& sample) {
    return sample.condition == RecordingCondition::call ? "call" : "room";
}

std::string addedDate(Date date) {
    // ICU hands over ownership of the new format, hence the unique_ptr. It is made anew at each
    // call, so a changed default locale takes effect with the next date.
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    // ICU can fail to create the format; the date is then an empty text.
    if (format == nullptr) return {};
    return DateFormatting::formatted(*format, date);
}

std::optional<std::string> derivedNote(const SpeakerProfileDatabase& database) {
    // The reset time is required because the note speaks of a reset; a store that is merely
    // uncalibrated gets no note.
    if (!database.isCalibrated() && database.calibrationResetAt) return std::string(calibrationOff);
    return std::nullopt;
}

std::string rememberOffQuestion(std::size_t samples) {
    // With no samples there is nothing to count, so the question names only the meetings' voice
    // data. One sample gives "Also forget the 1 saved voice sample and the voice data of every
    // meeting?".
    if (samples == 0) return "Also forget the voice data of every meeting?";
    return "Also forget the " + counted(samples, "saved voice sample", "saved voice samples") +
           " and the voice data of every meeting?";
}

std::string forgetPersonText(std::size_t samples) {
    return "Murmel forgets this person and their " + counted(samples, "voice sample", "voice samples") +
           ". Meetings keep the name they were given. This cannot be undone.";
}

std::string forgetAllText(std::size_t samples) {
    return "Murmel forgets " + counted(samples, "voice sample", "voice samples") +
           " and the voice data of every meeting in the Murmel sessions folder. People and the names in your "
           "meetings stay. This cannot be undone.";
}

}  // namespace auren::PeopleTexts
