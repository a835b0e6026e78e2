#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/DictationText/DictationTextPipeline.hpp"
#include "Support/TestEnv.hpp"

// Records, outputs and pipelines for the rerun tests: a record as a new
// dictation makes it, and a pipeline output written by hand.
namespace auren::RerunFixtures {

inline const UUID kID = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

struct RecordMaking {
    UUID id = kID;
    std::int64_t unixSeconds = 1709647629;  // 2024-03-05T14:07:09Z
    std::optional<std::string> app = std::string("Notes");
    std::string text = "Hello there.";
    std::string heard = "hello there";
    DictationRecord::Fixes fixes;
    std::optional<DictationRecord::Audio> audio;
};

inline DictationRecord record(const RecordMaking& m) {
    return DictationRecord({.id = m.id,
                            .date = dateFromUnixSeconds(m.unixSeconds),
                            .app = m.app,
                            .language = "en-US",
                            .text = m.text,
                            .heard = m.heard,
                            .fixes = m.fixes,
                            .seconds = 2.0,
                            .audio = m.audio});
}

// An output whose every text is `text`, with nothing counted and no step on.
inline DictationTextPipeline::Output sameOutput(const std::string& text) {
    DictationTextPipeline::Output output;
    output.heard = output.withoutFillers = output.corrected = output.coded = output.written = text;
    return output;
}

inline DictationTextPipeline pipeline(bool removeFillers, std::vector<Correction> corrections = {},
                                      std::string language = "en-US") {
    return DictationTextPipeline{
        .language = std::move(language),
        .removeFillers = removeFillers,
        .corrections = CorrectionList(corrections),
        .steps = {.env = testsupport::testEnv(), .fix = {}}};
}

}  // namespace auren::RerunFixtures
