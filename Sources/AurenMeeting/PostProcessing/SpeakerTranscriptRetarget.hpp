#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SessionVoiceData.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"

namespace auren {

// Carries a session's speaker labels onto a new transcript revision: the
// plan of a new run pointing at the new words, and the switch of the head to
// it once the plan's files are stored (by the transcript publisher).
namespace SpeakerTranscriptRetarget {

// What a carry writes: a new run, the edits re-based onto it (journal
// order), and the recognition result and voice data re-labelled for it.
struct Plan {
    DiarizationRun run;
    std::vector<SpeakerEdit> edits;
    std::optional<RecognitionResult> recognition;
    std::optional<SessionVoiceData> voiceData;

    bool operator==(const Plan&) const = default;
};

// Makes the plan's run the session's head (speakers/head.json: schema 1, the
// run's id, `now`). Writes nothing else: the run must already be stored in
// the session, else the store refuses it. Store errors pass through.
void publishHead(const Plan& plan, const std::filesystem::path& session, Date now);

}  // namespace SpeakerTranscriptRetarget

}  // namespace auren
