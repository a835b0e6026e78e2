/*
 * Guards the strings of the event kinds against typing slips and renames. A macro pairs each
 * constant's name with its value, and one loop compares the two, so the expected strings are never
 * typed a second time.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Session/MeetingEventKind.hpp"

namespace auren {
namespace MeetingEventKindTests {

// #constant turns the argument into text while space::constant reads its value: paused gives the
// pair {"paused", MeetingEventKind::paused}. Passing the name once keeps the two halves from
// drifting apart.
#define NAMED(space, constant) std::pair<std::string, std::string>{#constant, space::constant}

// Session journals hold these as plain strings that other versions also
// write: each constant's string must be its name exactly.
TEST(MeetingEventKind, EveryConstantIsSpelledAsItsName) {
    // The list is kept by hand and only what stands in it is compared, so a new constant needs its
    // own row.
    const std::vector<std::pair<std::string, std::string>> constants = {
        NAMED(MeetingEventKind, chunkOpened),
        NAMED(MeetingEventKind, captureStarted),
        NAMED(MeetingEventKind, transcriptFinalized),
        NAMED(MeetingEventKind, audioDiscontinuity),
        NAMED(MeetingEventKind, timestampOverlap),
        NAMED(MeetingEventKind, startFailed),
        NAMED(MeetingEventKind, captureFailed),
        NAMED(MeetingEventKind, captureWaiting),
        NAMED(MeetingEventKind, captureStopped),
        NAMED(MeetingEventKind, archiveRecovered),
        NAMED(MeetingEventKind, paused),
        NAMED(MeetingEventKind, resumed),
        NAMED(MeetingEventKind, marker),
        NAMED(MeetingEventKind, renamed),
        NAMED(MeetingEventKind, systemWillSleep),
        NAMED(MeetingEventKind, didWake),
        NAMED(MeetingEventKind, deviceChanged),
        NAMED(MeetingEventKind, captureRestarted),
        NAMED(MeetingEventKind, diskLow),
        NAMED(MeetingEventKind, trackStalled),
        NAMED(MeetingEventKind, trackResumed),
        NAMED(MeetingEventKind, transcriptionBehind),
        NAMED(MeetingEventKind, controlHandled),
        NAMED(MeetingEventKind, controlRejected),
        NAMED(MeetingEventKind, transcriptRebuilt),
        NAMED(MeetingEventKind, transcriptRebuilding),
        NAMED(MeetingEventKind, languagePass),
        NAMED(MeetingEventKind, languagesDetected),
        NAMED(MeetingEventKind, wordsFixed),
        NAMED(MeetingEventKind, liveHintsApplied),
        NAMED(MeetingEventKind, transcriptEdited),
        NAMED(MeetingEventKind, deepTranscribed),
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each misspelled constant,
    // with both strings in the message.
    for (const auto& [name, value] : constants) EXPECT_EQ(value, name);
}

#undef NAMED

}  // namespace MeetingEventKindTests
}  // namespace auren
