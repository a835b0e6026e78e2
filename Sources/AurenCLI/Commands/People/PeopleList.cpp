/*
 * Shows the people either as a JSON export or as plain lines. run opens the store and, with
 * --json, hands it to the exporter and returns without loading the database itself. Otherwise it
 * loads the database, works out whether recognition is allowed and passes both to listing, which
 * builds the lines from its arguments alone and leaves the printing to run.
 */
#include "AurenCLI/Commands/People/PeopleList.hpp"

#include <CLI/CLI.hpp>

#include <chrono>

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/TextTable.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"

namespace auren {

void PeopleList::configure(CLI::App& app) {
    app.add_flag("--json", json_, "Print the people and their samples (without voiceprints) as JSON.");
}

std::vector<std::string> PeopleList::listing(const SpeakerProfileDatabase& database, bool recognitionAllowed) {
    const bool calibrated = database.isCalibrated();
    // Calibration is required here too, so an uncalibrated database does not show automatic names
    // as on, whatever the caller passes.
    const bool allowed = calibrated && recognitionAllowed;
    const bool remembered = database.rememberVoices;
    std::vector<std::string> lines;
    lines.push_back(std::string("Remember voices: ") + (remembered ? "on" : "off") +
                    (allowed ? " \u00B7 automatic names: on (calibrated)" : ""));

    bool anySamples = false;
    for (const SpeakerProfile& person : database.profiles) anySamples = anySamples || !person.samples.empty();
    // The branches exclude each other, which keeps this to one line at most. An uncalibrated
    // database with a reset date takes the third branch even with Remember voices off; without a
    // reset date it gets the second only while voices are remembered and somebody has a sample.
    if (calibrated && !allowed && remembered) {
        lines.emplace_back("Automatic names: off for now; a request to forget voices is still being finished.");
    } else if (!calibrated && remembered && !database.calibrationResetAt && anySamples) {
        lines.emplace_back(
            "Automatic names: off for new meetings until you calibrate (murmel people calibrate --apply). Meetings "
            "already named keep their names.");
    } else if (!calibrated && database.calibrationResetAt) {
        lines.emplace_back(
            "Automatic names: off for new meetings; the calibration was reset when the voice samples changed "
            "(calibrate again with murmel people calibrate --apply). Meetings already named keep the names they "
            "were given.");
    }

    const std::vector<SpeakerProfile> people = VoiceProfileService::sortedPeople(database.profiles);
    if (people.empty()) {
        lines.emplace_back("No people yet. Link a speaker to a person with murmel speakers link.");
        return lines;
    }
    std::vector<std::vector<std::string>> rows;
    rows.reserve(people.size());
    for (const SpeakerProfile& person : people) {
        // Stays empty for a person without samples; the cell is still added, so each row has the
        // three cells the alignments below expect.
        std::string suggestions;
        if (!person.samples.empty()) suggestions = person.recognitionEnabled ? "suggestions on" : "suggestions off";
        rows.push_back({person.displayName + (person.isSelf ? " (you)" : ""), PeopleCommand::samplesText(person),
                        std::move(suggestions)});
    }
    using TextTable::Alignment;
    const std::vector<Alignment> alignments{Alignment::left, Alignment::left, Alignment::left};
    for (std::string& line : TextTable::render(std::nullopt, rows, alignments)) lines.push_back(std::move(line));
    return lines;
}

void PeopleList::run() {
    const SpeakerProfileStore store = PeopleCommand::store();
    if (json_) {
        const Date now = SystemEnv::host().wallNow();
        Console::write(VoiceProfileService::exportPeople(store, false, now) + "\n", Console::Stream::output);
        return;
    }
    const SpeakerProfileDatabase database = store.load();
    // Calibration is tested first, so the store is not asked about recognition when the answer
    // could not matter.
    const bool allowed = database.isCalibrated() && VoiceProfileService::recognitionAllowed(store);
    for (const std::string& line : listing(database, allowed)) Console::out(line);
}

}  // namespace auren
