/*
 * Turns a speaker score report into lines for reading, and into JSON and back. The lines round to
 * one decimal, while the JSON gets the numbers as they are, so a stored report can give the same
 * lines again. Writer and reader must agree on the key names. Only turnAgreementConfusion may be
 * absent, and both forms keep that apart from a value of 0.
 */
#include "AurenMeeting/Speakers/SessionScoreReport.hpp"

#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

namespace {

// Takes a fraction, not a percentage: 0.1234 gives "12.3 %".
std::string scoreReportPercent(double fraction) {
    return NumberText::fixed(fraction * 100, 1) + " %";
}

std::string scoreReportSeconds(double seconds) {
    return NumberText::fixed(seconds, 1) + " s";
}

}  // namespace

// Gives five lines in a fixed order; the fourth changes its wording, but is never left out, when
// no labelled turns could be compared.
std::vector<std::string> SessionScoreReport::summaryLines() const {
    std::vector<std::string> lines;
    lines.push_back("Reference speakers: " + std::to_string(referenceSpeakers) + " (" +
                    std::to_string(referenceSpeakersOver30s) + " with at least 30 s)");
    lines.push_back("Murmel speakers: " + std::to_string(aurenSpeakers) + " (" + std::to_string(aurenSpeakersOver30s) +
                    " with at least 30 s)");
    lines.push_back("Agreement with Otter, speaker segments: confusion " + scoreReportPercent(agreementConfusion) +
                    " over " + scoreReportSeconds(comparedSeconds) + " compared");
    // Tests presence, not size: a confusion of 0 is a real result and prints as a percentage,
    // while an absent one means there was nothing to compare.
    if (turnAgreementConfusion) {
        lines.push_back("Agreement with Otter, labelled turns: confusion " + scoreReportPercent(*turnAgreementConfusion) +
                        " over " + scoreReportSeconds(turnComparedSeconds) + " compared");
    } else {
        lines.push_back(
            "Agreement with Otter, labelled turns: not comparable (no labelled turn overlaps Otter's turns)");
    }
    lines.push_back("Mapped speakers: " + std::to_string(mappingSize));
    return lines;
}

// The JSON library finds this function by its name and parameter types, so both have to stay as
// they are.
void to_json(nlohmann::json& j, const SessionScoreReport& value) {
    j = nlohmann::json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["runID"] = value.runID;
    j["collar"] = value.collar;
    j["audioSeconds"] = value.audioSeconds;
    j["referenceSpeakers"] = value.referenceSpeakers;
    j["referenceSpeakersOver30s"] = value.referenceSpeakersOver30s;
    j["aurenSpeakers"] = value.aurenSpeakers;
    j["aurenSpeakersOver30s"] = value.aurenSpeakersOver30s;
    j["agreementConfusion"] = value.agreementConfusion;
    j["comparedSeconds"] = value.comparedSeconds;
    j["mappingSize"] = value.mappingSize;
    j["mapping"] = value.mapping;
    j["genericLabels"] = value.genericLabels;
    AurenJSON::encodeIfPresent(j, "turnAgreementConfusion", value.turnAgreementConfusion);
    j["turnComparedSeconds"] = value.turnComparedSeconds;
    j["trackOffsets"] = value.trackOffsets;
    j["engineConfiguration"] = value.engineConfiguration;
}

// Every key but one is asked for as required, so a new field that stored reports may lack has to
// be read with optional.
void fromJSON(const JSONReader& reader, SessionScoreReport& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.runID = reader.required<std::string>("runID");
    value.collar = reader.required<double>("collar");
    value.audioSeconds = reader.required<double>("audioSeconds");
    value.referenceSpeakers = reader.required<std::int64_t>("referenceSpeakers");
    value.referenceSpeakersOver30s = reader.required<std::int64_t>("referenceSpeakersOver30s");
    value.aurenSpeakers = reader.required<std::int64_t>("aurenSpeakers");
    value.aurenSpeakersOver30s = reader.required<std::int64_t>("aurenSpeakersOver30s");
    value.agreementConfusion = reader.required<double>("agreementConfusion");
    value.comparedSeconds = reader.required<double>("comparedSeconds");
    value.mappingSize = reader.required<std::int64_t>("mappingSize");
    value.mapping = reader.required<std::map<std::string, std::string>>("mapping");
    value.genericLabels = reader.required<std::vector<std::string>>("genericLabels");
    value.turnAgreementConfusion = reader.optional<double>("turnAgreementConfusion");
    value.turnComparedSeconds = reader.required<double>("turnComparedSeconds");
    value.trackOffsets = reader.required<std::map<std::string, double>>("trackOffsets");
    value.engineConfiguration = reader.required<std::map<std::string, std::string>>("engineConfiguration");
}

}  // namespace auren
