#include "AurenMeeting/Workspace/Speakers/SessionScoreReport.hpp"

#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

namespace {

std::string scoreReportPercent(double fraction) {
    return NumberText::fixed(fraction * 100, 1) + " %";
}

std::string scoreReportSeconds(double seconds) {
    return NumberText::fixed(seconds, 1) + " s";
}

}  // namespace

std::vector<std::string> SessionScoreReport::summaryLines() const {
    std::vector<std::string> lines;
    lines.push_back("Reference speakers: " + std::to_string(referenceSpeakers) + " (" +
                    std::to_string(referenceSpeakersOver30s) + " with at least 30 s)");
    lines.push_back("Murmel speakers: " + std::to_string(aurenSpeakers) + " (" + std::to_string(aurenSpeakersOver30s) +
                    " with at least 30 s)");
    lines.push_back("Agreement with Otter, speaker segments: confusion " + scoreReportPercent(agreementConfusion) +
                    " over " + scoreReportSeconds(comparedSeconds) + " compared");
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

constexpr auto sessionScoreReportFields =
    AUREN_JSON_FIELDS(SessionScoreReport, schemaVersion, runID, collar, audioSeconds, referenceSpeakers,
        referenceSpeakersOver30s, aurenSpeakers, aurenSpeakersOver30s, agreementConfusion, comparedSeconds, mappingSize,
        mapping, genericLabels, turnAgreementConfusion, turnComparedSeconds, trackOffsets, engineConfiguration);

AUREN_JSON_TREE_FUNCTIONS(SessionScoreReport, sessionScoreReportFields)

}  // namespace auren
