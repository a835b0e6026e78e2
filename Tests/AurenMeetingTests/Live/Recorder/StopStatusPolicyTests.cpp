/*
 * Runs small tables of inputs through the functions that decide how a stopped recording is
 * labelled. The first test settles the stop reason, the second asks whether a given reason makes
 * the run a failed start, and the third picks the archive status for three ways of ending:
 * cancelled before processing, cancelled later, and run to the end. The functions are called on
 * the type itself with plain values, so no recorder, folder or clock is set up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenMeeting/Live/Recorder/StopStatusPolicy.hpp"

namespace auren {
namespace StopStatusPolicyTests {

// Precedence shows when two sources disagree: a machine reason of startFailed beside a failed
// writer stays startFailed, and captureFailed comes out only when the machine gave no reason. With
// neither, the answer falls back to requested.
TEST(StopStatusPolicy, TheMachinesReasonWinsElseAFailedWriterElseARequest) {
    struct Case {
        const char* name;
        std::optional<StopReason> machine;
        bool writerFailed;
        StopReason reason;
    };
    const std::vector<Case> cases = {
        {"no reason, writer fine", std::nullopt, false, StopReason::requested},
        {"no reason, writer failed", std::nullopt, true, StopReason::captureFailed},
        {"the machine's reason over a failed writer", StopReason::startFailed, true, StopReason::startFailed},
        {"the machine's reason", StopReason::requested, false, StopReason::requested},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StopStatusPolicy::stopReason(c.machine, c.writerFailed), c.reason);
    }
}

// All three inputs have to line up for true: startFailed, not cancelled, no recording error. The
// rows after the first change one input at a time, and each change alone is enough for false.
TEST(StopStatusPolicy, OnlyAStartFailureWithNothingElseWrongEndsAsAFailedStart) {
    struct Case {
        StopReason reason;
        bool cancelled;
        bool recordingFailed;
        bool failedStart;
    };
    const std::vector<Case> cases = {
        {StopReason::startFailed, false, false, true},
        {StopReason::startFailed, true, false, false},  // a cancellation ends as cancelled
        {StopReason::startFailed, false, true, false},  // a recording error ends as a failed capture
        {StopReason::captureFailed, false, false, false},
        {StopReason::requested, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.rawValue + " cancelled " + std::to_string(c.cancelled) + " failed " +
                     std::to_string(c.recordingFailed));
        EXPECT_EQ(StopStatusPolicy::endsAsFailedStart(c.reason, c.cancelled, c.recordingFailed), c.failedStart);
    }
}

// Whether a chunk was saved matters only to cancelledBeforeProcessing, where its absence gives
// incomplete even for a record-only run. finalStatus is not told about chunks, so the row without
// a chunk and with 0 errors still ends as complete. One transcript error is as bad as several: 1
// and 2 both give transcriptionIncomplete.
TEST(StopStatusPolicy, ArchiveStatusOfEachEnd) {
    struct Case {
        const char* name;
        bool recordOnly;
        bool hasChunks;
        std::size_t transcriptErrors;
        std::string cancelledBeforeProcessing;
        std::string cancelled;
        std::string final;
    };
    const std::vector<Case> cases = {
        {"transcribed, no error", false, true, 0, ArchiveStatus::transcriptionIncomplete,
         ArchiveStatus::transcriptionIncomplete, ArchiveStatus::complete},
        {"transcribed, one replay failed", false, true, 1, ArchiveStatus::transcriptionIncomplete,
         ArchiveStatus::transcriptionIncomplete, ArchiveStatus::transcriptionIncomplete},
        {"transcribed, two replays failed", false, true, 2, ArchiveStatus::transcriptionIncomplete,
         ArchiveStatus::transcriptionIncomplete, ArchiveStatus::transcriptionIncomplete},
        {"record-only", true, true, 0, ArchiveStatus::audioOnly, ArchiveStatus::audioOnly, ArchiveStatus::audioOnly},
        {"record-only never counts transcript errors", true, true, 3, ArchiveStatus::audioOnly,
         ArchiveStatus::audioOnly, ArchiveStatus::audioOnly},
        {"no chunk saved", false, false, 0, ArchiveStatus::incomplete, ArchiveStatus::transcriptionIncomplete,
         ArchiveStatus::complete},
        {"record-only, no chunk saved", true, false, 0, ArchiveStatus::incomplete, ArchiveStatus::audioOnly,
         ArchiveStatus::audioOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StopStatusPolicy::cancelledBeforeProcessing(c.recordOnly, c.hasChunks), c.cancelledBeforeProcessing);
        EXPECT_EQ(StopStatusPolicy::cancelStatus(c.recordOnly), c.cancelled);
        EXPECT_EQ(StopStatusPolicy::finalStatus(c.recordOnly, c.transcriptErrors), c.final);
    }
}

}  // namespace StopStatusPolicyTests
}  // namespace auren
