/*
 * Prints how far apart voice samples lie, one table for each speaker model, and on request stores
 * thresholds derived from them. A run loads the database once, and the tables and the previewed
 * thresholds come from that one snapshot. Storing goes through the people store instead, and what
 * it returns is printed as the saved values. The text builders return their lines, and printing is
 * left to the run.
 */
#include "AurenCLI/Commands/People/PeopleCalibrate.hpp"

#include <CLI/CLI.hpp>

#include <array>
#include <charconv>
#include <optional>
#include <system_error>

#include "AurenCLI/Commands/People/PeopleCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/TextTable.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"

namespace auren {

namespace {

// The value with three decimals, whatever the locale says.
std::string calibrationDecimals(double value) {
    // The longest finite value takes a sign, 309 integer digits, a point and three decimals, 314
    // characters in all.
    std::array<char, 400> buffer{};  // room for any double in fixed notation
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 3);
    if (error != std::errc()) return "?";
    // to_chars writes no terminating null, so the end pointer sets the length: 0.41237 gives the
    // five characters 0.412.
    return {buffer.data(), end};
}

// Builds one table row of seven cells: the label, the number of pairs and five percentiles. The
// fractions stand in the order of the header's columns from Min to Max in report, so the two have
// to change together.
std::vector<std::string> calibrationRow(const std::string& label, const std::vector<double>& values) {
    static constexpr std::array<double, 5> fractions{0, 0.05, 0.5, 0.95, 1};
    std::vector<std::string> cells{label, std::to_string(values.size())};
    for (const double fraction : fractions) {
        const std::optional<double> value = RecognitionCalibration::percentile(values, fraction);
        // A percentile without a value becomes a dash, which keeps the row at its full number of
        // cells.
        cells.push_back(value ? calibrationDecimals(*value) : "\u2014");
    }
    return cells;
}

}  // namespace

void PeopleCalibrate::configure(CLI::App& app) {
    setDiscussion(app,
                  "Compares the voice samples of each person across meetings with those of different people and "
                  "prints counts and percentiles only. --apply stores thresholds that admit at most 1 % (automatic "
                  "names, shown as \"Jim (auto)\") and 5 % (suggestions) of the different-person pairs. It needs "
                  "samples from at least 3 meetings and at least 2 people with samples from 2 or more meetings.");
    // The flag is bound to the member itself, which stays false unless the option is given.
    app.add_flag("--apply", apply_, "Store the thresholds.");
}

std::vector<std::string> PeopleCalibrate::report(const RecognitionCalibration::Distances& distances) {
    std::vector<std::string> lines{"Meetings with voice samples: " + std::to_string(distances.meetings) +
                                   " \u00B7 people with samples from 2 or more meetings: " +
                                   std::to_string(distances.repeatedPeople)};
    using TextTable::Alignment;
    // One alignment for each of the seven columns: the label on the left, the numbers on the right
    // so that their decimals line up.
    const std::vector<Alignment> alignments{Alignment::left,  Alignment::right, Alignment::right, Alignment::right,
                                            Alignment::right, Alignment::right, Alignment::right};
    const std::vector<std::string> header{"Pairs", "Count", "Min", "5th pct", "Median", "95th pct", "Max"};
    const std::vector<std::vector<std::string>> rows{calibrationRow("Same person", distances.samePerson),
                                                     calibrationRow("Different people", distances.differentPerson)};
    for (std::string& line : TextTable::render(header, rows, alignments)) lines.push_back(std::move(line));
    return lines;
}

// For example, the prefix "Thresholds" with distances 0.31 and 0.42 gives "Thresholds: automatic
// names at distance ≤ 0.310, suggestions ≤ 0.420."
std::string PeopleCalibrate::reportThresholds(const RecognitionThresholds& thresholds, const std::string& prefix) {
    return prefix + ": automatic names at distance \u2264 " + calibrationDecimals(thresholds.likelyMaxDistance) +
           ", suggestions \u2264 " + calibrationDecimals(thresholds.possibleMaxDistance) + ".";
}

void PeopleCalibrate::run() {
    const SpeakerProfileStore store = PeopleCommand::store();
    const SpeakerProfileDatabase database = store.load();
    const std::vector<EmbeddingModelID> models = RecognitionCalibration::models(database);
    if (models.empty()) {
        // With no model the loop below prints nothing, so the counts line is written here with
        // zeros, in the same wording as report uses.
        Console::out("Meetings with voice samples: 0 \u00B7 people with samples from 2 or more meetings: 0");
    }
    for (const EmbeddingModelID& model : models) {
        // The heading appears from two models on; a single report needs nothing to tell it apart.
        if (models.size() > 1) Console::out("Speaker model " + model.id + " (" + model.revision + "):");
        for (const std::string& line : report(RecognitionCalibration::distances(database, model))) Console::out(line);
    }
    // A preview, shown with or without --apply; when no calibration can be derived the line is
    // simply left out.
    if (const std::optional<RecognitionCalibration::Calibration> calibration =
            RecognitionCalibration::calibration(database)) {
        Console::out(reportThresholds(calibration->thresholds, "Thresholds"));
    }
    if (!apply_) return;
    // This result is not optional, so the two lines after it are reached only when the call has
    // returned without throwing. They show the returned thresholds, not the preview's.
    const RecognitionCalibration::Calibration saved = VoiceProfileService::applyCalibration(store);
    Console::out(reportThresholds(saved.thresholds, "Saved thresholds"));
    Console::out("New meetings name clear matches automatically, shown as \"Jim (auto)\".");
}

}  // namespace auren
