#pragma once

#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/People/RecognitionThresholds.hpp"
#include "AurenSpeakers/Recognition/RecognitionCalibration.hpp"

namespace auren {

// murmel people calibrate [--apply] (hidden from the group's help)
//
// How far apart the voice samples are, of one person across meetings and of
// different people: counts and percentiles only, one report a speaker model
// (each under its heading when there are several). With one model and enough
// samples, the thresholds that admit at most 1 % (automatic names) and 5 %
// (suggestions) of the different-person pairs; --apply stores them. Every
// line goes to standard output; without --apply nothing is written.
class PeopleCalibrate final : public Command {
public:
    static constexpr const char* name = "calibrate";
    static constexpr const char* abstract =
        "Measure voice distances in your confirmed meetings and, with --apply, turn on automatic names.";

    // The lines of one model's report, without line ends: the counts line
    // and the table of both kinds of pairs.
    static std::vector<std::string> report(const RecognitionCalibration::Distances& distances);
    // "<prefix>: automatic names at distance ≤ <d>, suggestions ≤ <d>.",
    // three decimals each.
    static std::string reportThresholds(const RecognitionThresholds& thresholds, const std::string& prefix);

    void configure(CLI::App& app) override;
    void run() override;

private:
    bool apply_ = false;
};

}  // namespace auren
