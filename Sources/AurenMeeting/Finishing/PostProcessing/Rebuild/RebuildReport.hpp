#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace auren {

// What a transcript rebuild did, or what an earlier rebuild that was reused
// or recorded again did. Held in memory only; the recovery command prints
// its first five fields.
struct RebuildReport {
    // The rebuilt revision, or for a reused rebuild the current transcript.
    std::string transcriptID;
    // The phrases taken from the event journal.
    std::int64_t journalSegments = 0;
    // Per track, up to where (seconds from the session start) the live
    // phrases covered the audio.
    std::map<std::string, double> coverageEnd{};
    // Per track, the seconds of saved audio replayed through recognition.
    std::map<std::string, double> replayedSeconds{};
    // An earlier rebuild was reused or recorded again.
    bool reused = false;
    // Why recording the rebuild in the archive failed; none when it did not.
    std::optional<std::string> recordingError{};

    // The rebuild details both journal events of a rebuild carry:
    // "transcriptID", "journalSegments" (a decimal integer), "replayedSeconds"
    // (the total over all tracks), "transcribed" ("true" or "false"), and
    // "coverageEnd.<track>" and "replayedSeconds.<track>" for every track of
    // either table (0.0 where a table lacks the track). Numbers are written as
    // NumberText spells them ("12.5", "3.0"). `reused` and `recordingError`
    // are not part of them.
    std::map<std::string, std::string> details(bool transcribed) const;

    // The report the details of a rebuild event tell: every
    // "coverageEnd.<track>" and "replayedSeconds.<track>" whose value reads
    // whole as a finite number, and "journalSegments" read as a decimal
    // integer with an optional sign (0 when missing or not one). Other keys,
    // the total "replayedSeconds" among them, are ignored.
    static RebuildReport fromDetails(const std::map<std::string, std::string>& details, std::string transcriptID,
                                     bool reused);

    bool operator==(const RebuildReport&) const = default;
};

// The detail keys of the rebuild events.
namespace RebuildDetailKey {
inline const std::string transcriptID{"transcriptID"};
inline const std::string journalSegments{"journalSegments"};
inline const std::string replayedSeconds{"replayedSeconds"};
inline const std::string transcribed{"transcribed"};
inline const std::string coverageEndPrefix{"coverageEnd."};
inline const std::string replayedSecondsPrefix{"replayedSeconds."};
}  // namespace RebuildDetailKey

}  // namespace auren
