#include "AurenMeeting/PostProcessing/SpeakerTranscriptRetarget.hpp"

#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::SpeakerTranscriptRetarget {

void publishHead(const Plan& plan, const std::filesystem::path& session, Date now) {
    SpeakerHead head;
    head.schemaVersion = 1;
    head.runID = plan.run.id;
    head.updatedAt = now;
    SessionSpeakerStore::writeHead(head, session);
}

}  // namespace auren::SpeakerTranscriptRetarget
