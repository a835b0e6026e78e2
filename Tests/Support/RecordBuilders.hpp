#pragma once

// Records as the tests of several modules make them: audio chunks, transcript
// segments and dictations with the values no test looks at filled in.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerTurn.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"

namespace auren::testsupport {

// A chunk of `track` from `start` to `end` seconds, named after its id: 1000
// frames of mono 48 kHz audio, without a checksum.
inline AudioChunkRecord chunk(const std::string& id, const std::string& track, double start, double end) {
    return {id, track, "audio/" + track + "/" + id + ".caf", start, end, 48000, 1, 1000, std::nullopt};
}

// A segment of `text` from `start` to `end` seconds, without words or track.
inline TranscriptSegment segment(std::string id, double start, double end, std::string text = "words") {
    return TranscriptSegment{std::move(id), start, end, std::move(text)};
}

// A segment of `track` (none: untracked) with its words, as recorded.
inline TranscriptSegment trackSegment(std::optional<std::string> track, double start, double end, std::string text,
                                      std::vector<TimedWord> words = {}, std::string id = "R") {
    TranscriptSegment made = segment(std::move(id), start, end, std::move(text));
    made.words = std::move(words);
    made.track = std::move(track);
    return made;
}

// A word as the speaker tests say it: its text and when it starts.
struct SpokenWord {
    std::string text;
    double start;
};

// A segment whose timed words last 0.3 s each, written one space apart; it
// runs from its first word's start to its last word's end.
inline TranscriptSegment spokenSegment(std::string id, std::optional<std::string> track,
                                       const std::vector<SpokenWord>& words) {
    TranscriptSegment made;
    made.id = std::move(id);
    made.track = std::move(track);
    for (const auto& word : words) {
        if (!made.text.empty()) made.text += " ";
        made.words.push_back(TimedWord{word.text, word.start, word.start + 0.3,
                                       static_cast<std::int64_t>(made.text.size()),
                                       static_cast<std::int64_t>(word.text.size()), std::nullopt});
        made.text += word.text;
    }
    if (!words.empty()) {
        made.start = words.front().start;
        made.end = words.back().start + 0.3;
    }
    return made;
}

// A speaker turn of a diarization run.
inline SpeakerTurn speakerTurn(std::string id, std::string track, double start, double end,
                               std::optional<std::string> speakerID, std::optional<std::string> clusterID,
                               std::vector<WordSpan> spans, double score = 1.0) {
    SpeakerTurn made;
    made.id = std::move(id);
    made.track = std::move(track);
    made.start = start;
    made.end = end;
    made.speakerID = std::move(speakerID);
    made.clusterID = std::move(clusterID);
    made.spans = std::move(spans);
    made.assignmentScore = score;
    return made;
}

// Run `runID` of session `sessionID` over transcript R1, made at `createdAt`:
// speaker S1 (ordinal 1, cluster c1) alone, speaking `turns`.
inline DiarizationRun oneSpeakerRun(std::string runID, std::string sessionID, Date createdAt,
                                    std::vector<SpeakerTurn> turns) {
    DiarizationRun run;
    run.id = std::move(runID);
    run.sessionID = std::move(sessionID);
    run.createdAt = createdAt;
    run.transcriptID = "R1";
    SessionSpeaker speaker;
    speaker.id = "S1";
    speaker.ordinal = 1;
    speaker.clusterIDs = {"c1"};
    run.speakers = {speaker};
    run.turns = std::move(turns);
    return run;
}

// The moment the dictation history tests take for now, and days before it.
inline const Date historyNow = dateFromUnixSeconds(1'750'000'000);
inline Date daysAgo(int days) { return historyNow - std::chrono::hours(24 * days); }

// A dictation of `text` at `date`, heard as said: English, 1.5 s, two words.
inline DictationRecord makeRecord(Date date, std::string text = "hello there") {
    DictationRecord record;
    record.id = UUID::random();
    record.date = date;
    record.language = "en-US";
    record.text = text;
    record.heard = std::move(text);
    record.seconds = 1.5;
    record.words = 2;
    return record;
}

}  // namespace auren::testsupport
