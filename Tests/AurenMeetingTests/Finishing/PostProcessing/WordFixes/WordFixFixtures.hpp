#pragma once

// Small transcripts for the word-fix tests: segments whose words are timed
// one after another from a start time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace WordFixFixtures {

// A segment whose white-space words each last `perWord` seconds from `start`;
// without timed words when `perWord` is 0.
inline TranscriptSegment timedSegment(std::string id, const std::string& text, double start, double perWord = 0.3) {
    TranscriptSegment segment;
    segment.id = std::move(id);
    segment.text = text;
    segment.start = start;
    double at = start;
    for (const auto& token : WordTiming::whitespaceTokens(text)) {
        if (perWord > 0) {
            segment.words.push_back(TimedWord{token.text, at, at + perWord, token.utf16Offset, token.utf16Length, 0.9});
        }
        at += perWord > 0 ? perWord : 0.3;
    }
    segment.end = at;
    return segment;
}

// A segment whose white-space words take the given times, one pair a word.
inline TranscriptSegment segmentAt(std::string id, const std::string& text,
                                   const std::vector<std::pair<double, double>>& times) {
    TranscriptSegment segment = timedSegment(std::move(id), text, times.front().first);
    for (std::size_t i = 0; i < segment.words.size() && i < times.size(); ++i) {
        segment.words[i].start = times[i].first;
        segment.words[i].end = times[i].second;
    }
    segment.end = times.back().second;
    return segment;
}

inline TranscriptSegment withFix(TranscriptSegment segment, std::int64_t first, std::int64_t end, std::string heard,
                                 TranscriptWordFixKind kind, std::optional<std::int64_t> heardWords = 1) {
    if (!segment.fixes) segment.fixes.emplace();
    segment.fixes->push_back(TranscriptWordFix{first, end, std::move(heard), kind, heardWords, std::nullopt});
    return segment;
}

inline Transcript transcriptOf(std::vector<TranscriptSegment> segments, std::string id = "T-1") {
    Transcript transcript;
    transcript.id = std::move(id);
    transcript.locale = "en-US";
    transcript.source = "meeting";
    transcript.segments = std::move(segments);
    return transcript;
}

// Writes run-1 on T-1, labelling words 0..<2 of seg-1 ("teh cat") S1 and
// word 2 ("sat") S2, and makes it the head, both made at `made`.
inline void writeTwoSpeakerRun(const std::filesystem::path& session, const std::string& sessionID, Date made) {
    DiarizationRun run;
    run.id = "run-1";
    run.sessionID = sessionID;
    run.createdAt = made;
    run.transcriptID = "T-1";
    for (const std::string id : {"S1", "S2"}) {
        SessionSpeaker speaker;
        speaker.id = id;
        speaker.ordinal = id == "S1" ? 1 : 2;
        speaker.clusterIDs = {"c-" + id};
        run.speakers.push_back(speaker);
    }
    run.turns = {testsupport::speakerTurn("T1", "mic", 0, 0.6, "S1", "c-S1", {{"seg-1", 0, 2}}),
                 testsupport::speakerTurn("T2", "mic", 0.6, 0.9, "S2", "c-S2", {{"seg-1", 2, 3}})};
    SessionSpeakerStore::writeRun(run, session, testsupport::testEnv());
    SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, made}, session, testsupport::testEnv());
}

}  // namespace WordFixFixtures
}  // namespace auren
