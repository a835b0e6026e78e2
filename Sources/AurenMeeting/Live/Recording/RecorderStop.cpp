/*
 * Recorder's side of a stop: it builds the stop path over the recorder and its shared state,
 * awaits it, and settles what becomes of a processing lease afterwards. The steps themselves run
 * in RecorderStopPath, which calls back here for the lease rule on every way out and for the
 * default sessions folder in its interrupt notice.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Transcript/TranscriptCoverage.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"
#include "AurenMeeting/Live/Recorder/InterruptNotice.hpp"
#include "AurenMeeting/Live/Recorder/StopStatusPolicy.hpp"
#include "AurenMeeting/Live/Recording/ProgressMirror.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "AurenMeeting/Live/Recording/RecorderStopPath.hpp"
#include "AurenMeeting/Live/ScreenText/MeetingScreenOCR.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

using namespace std::string_literals;
using Details = std::map<std::string, std::string>;

std::filesystem::path Recorder::defaultSessionsFolder() {
    try {
        return AurenPaths::sessions();
    } catch (const std::exception&) {
        return {};  // a relative folder with the working folder gone: the notice names the path
    }
}

// The lease is kept only while an exit was reached, its record is still unwritten and a retry
// exists to hold it; in every other case it is released at once.
void Recorder::applyLeaseRule(const std::shared_ptr<ProcessingLease>& lease) {
    if (!lease) return;
    auto& sequence = exitSequence();
    if (sequence.exited() && !sequence.exitWritten() && sequence.exitRetry()) {
        sequence.exitRetry()->hold(lease);
    } else {
        lease->release();
    }
}

RecorderStopPath Recorder::makeStopPath() { return RecorderStopPath(*this, shared_); }

Task<RecordingOutcome> Recorder::stopPath() {
    // The path lives in this coroutine's frame, so it outlasts each suspension of run().
    RecorderStopPath path = makeStopPath();
    co_return co_await path.run();
}

}  // namespace auren
