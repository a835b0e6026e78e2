/*
 * Maps what is known at the end of a recording to a stop reason and an archive status, without
 * keeping any state. In each function the order of the tests sets which fact wins when several
 * hold.
 */
#include "AurenMeeting/Live/Recorder/StopStatusPolicy.hpp"

#include "AurenCore/Session/ArchiveStatus.hpp"

namespace auren {

StopReason StopStatusPolicy::stopReason(const std::optional<StopReason>& machineReason, bool writerFailed) {
    // The machine's reason wins even when the writer failed as well.
    if (machineReason) return *machineReason;
    return writerFailed ? StopReason::captureFailed : StopReason::requested;
}

bool StopStatusPolicy::endsAsFailedStart(const StopReason& reason, bool cancelled, bool recordingFailed) {
    return reason == StopReason::startFailed && !cancelled && !recordingFailed;
}

std::string StopStatusPolicy::cancelStatus(bool recordOnly) {
    return recordOnly ? ArchiveStatus::audioOnly : ArchiveStatus::transcriptionIncomplete;
}

std::string StopStatusPolicy::cancelledBeforeProcessing(bool recordOnly, bool hasChunks) {
    return hasChunks ? cancelStatus(recordOnly) : ArchiveStatus::incomplete;
}

std::string StopStatusPolicy::finalStatus(bool recordOnly, std::size_t transcriptErrors) {
    // Tested first, so transcript errors do not affect a record-only recording.
    if (recordOnly) return ArchiveStatus::audioOnly;
    return transcriptErrors > 0 ? ArchiveStatus::transcriptionIncomplete : ArchiveStatus::complete;
}

}  // namespace auren
