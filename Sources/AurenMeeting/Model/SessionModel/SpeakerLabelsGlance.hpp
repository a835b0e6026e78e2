#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren {

// A meeting's saved speaker labelling as a list row shows it, read on the
// calling thread from the few files that decide it: postprocess.json,
// speakers/head.json and the labels' summary kept beside them
// (SpeakerLabelsSummary). Without a current summary it looks at the head run
// and the revision the run was made from itself. It gives the same record,
// head run, readiness and problems as SavedSpeakerState::read does for
// damaged, missing or mismatched labels, without loading the meeting's
// speaker snapshot. Reading never writes, never locks and never throws.
struct SpeakerLabelsGlance {
    std::optional<PostProcessingRecord> record;  // absent when postprocess.json is absent or did not read
    std::optional<std::string> headRunID;        // the head's run, when the head read
    // The head run's creation time, when the labels are complete and
    // consistent (no problem).
    std::optional<Date> readyAt;
    // The revision the labels' current summary was drawn from: it read when
    // the summary was made, and its file is unchanged since. None without a
    // current summary.
    std::optional<std::string> summarisedTranscriptID;
    // In the order met, as SavedSpeakerState's: at most one from
    // postprocess.json, at most one from the head and its run.
    std::vector<std::exception_ptr> problems;

    // `manifest` is the session's, read by the caller.
    static SpeakerLabelsGlance read(const std::filesystem::path& session, const SessionManifest& manifest,
                                    const SystemEnv& env);
};

}  // namespace auren
