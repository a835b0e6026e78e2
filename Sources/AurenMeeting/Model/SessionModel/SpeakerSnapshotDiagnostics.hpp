#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace auren {

struct SpeakerSessionSnapshot;

// What a speaker session snapshot could not use, as a small comparable
// value, and the sentences that tell the user why speakers are missing or an
// edit did not apply and which command repairs it.
struct SpeakerSnapshotDiagnostics {
    std::filesystem::path session;
    std::int64_t staleEdits = 0;  // the projection's stale edits; 0 without one
    bool transcriptChanged = false;
    std::int64_t unreadableLines = 0;  // of the speaker edit journal
    bool tornTail = false;             // of the speaker edit journal
    std::optional<std::string> runProblem;
    bool recognitionUnreadable = false;
    bool meetingInfoDamaged = false;
    std::int64_t skippedEvents = 0;

    // What `snapshot` could not use.
    static SpeakerSnapshotDiagnostics of(const SpeakerSessionSnapshot& snapshot);

    // One sentence per condition, in this order: run problem, stale edits,
    // transcript changed, unreadable edit lines, torn last edit, unreadable
    // voice matches, damaged meeting settings, skipped event entries. Empty
    // when nothing is wrong. Made anew on every call.
    std::vector<std::string> notes() const;

    // A copy with the larger count of unreadable lines and a torn tail when
    // either has one; every other field is this value's.
    SpeakerSnapshotDiagnostics merging(const SpeakerSnapshotDiagnostics& other) const;

    // `path` as one word a POSIX shell reads back unchanged: as it is when
    // made only of A-Za-z0-9/._+:@%,=- (and not empty), else single-quoted
    // with each quote written '\''.
    static std::string shellWord(const std::string& path);

    bool operator==(const SpeakerSnapshotDiagnostics&) const = default;
};

}  // namespace auren
