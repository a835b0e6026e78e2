#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

namespace SessionRecoveryCommand {

namespace {

// The seconds the clock texts show: 0 for a value that is not finite or is
// negative, at most 1,000,000,000, rounded with halves away from zero. The
// range is settled before the conversion to an integer.
std::int64_t recoveryWholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    const double capped = std::min(seconds, 1e9);
    return static_cast<std::int64_t>(std::round(capped));
}

// Appends `value` in decimal, padded with zeros to `width` digits.
void appendRecoveryNumber(std::string& text, std::int64_t value, std::size_t width = 1) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    if (count < width) text.append(width - count, '0');
    text.append(digits, end);
}

std::string recoveryClockText(std::int64_t seconds) {
    std::string text;
    appendRecoveryNumber(text, seconds / 3600);
    text += ':';
    appendRecoveryNumber(text, seconds / 60 % 60, 2);
    text += ':';
    appendRecoveryNumber(text, seconds % 60, 2);
    return text;
}

}  // namespace

std::optional<std::string> journalNote(std::int64_t unreadableLines) {
    if (unreadableLines < 1) return std::nullopt;
    if (unreadableLines == 1) return "1 unreadable journal line was skipped.";
    std::string note;
    appendRecoveryNumber(note, unreadableLines);
    return note + " unreadable journal lines were skipped.";
}

std::string clock(double seconds) { return recoveryClockText(recoveryWholeSeconds(seconds)); }

std::string duration(double seconds) {
    const std::int64_t whole = recoveryWholeSeconds(seconds);
    if (whole >= 3600) return recoveryClockText(whole);
    std::string text;
    appendRecoveryNumber(text, whole / 60);
    text += ':';
    appendRecoveryNumber(text, whole % 60, 2);
    return text;
}

std::string recoveredSentence(const std::optional<SessionManifest>& manifest) {
    const std::size_t chunks = manifest ? manifest->chunks.size() : 0;
    std::string sentence = "Recovered ";
    appendRecoveryNumber(sentence, static_cast<std::int64_t>(chunks));
    sentence += chunks == 1 ? " chunk (" : " chunks (";
    return sentence + clock(manifest ? manifest->savedSeconds() : 0) + ").";
}

std::string nothingToRebuildSentence(const std::string& status, bool stoppedCapturing) {
    if (stoppedCapturing) {
        return "Nothing to rebuild: the recorder was interrupted after it stopped capturing and keeps the transcript "
               "saved when it stopped. Use --force to rebuild its transcript from the saved phrases anyway.";
    }
    if (rebuiltWithoutTranscriptStatuses.contains(status)) {
        return "Nothing to rebuild: the meeting is " + status +
               " and keeps the transcript saved when it stopped. Use --force to rebuild its transcript from the "
               "saved phrases anyway.";
    }
    return "Nothing to rebuild: the meeting is " + (status.empty() ? std::string("unknown") : status) +
           ". Use --force to rebuild its transcript anyway.";
}

std::vector<std::string> archiveWarnings(const RecoveryReport& report) {
    std::vector<std::string> warnings;
    for (const auto& chunk : report.unindexedChunks) warnings.push_back("Unindexed audio: " + chunk);
    for (const auto& chunk : report.unrecoveredChunks) warnings.push_back("Could not safely recover: " + chunk);
    if (auto note = journalNote(report.unreadableEventLines)) warnings.push_back(std::move(*note));
    return warnings;
}

std::optional<std::string> transcribingLine(double fraction) {
    if (!(fraction > 0 && fraction < 1)) return std::nullopt;
    std::string line = "Transcribing audio live transcription missed (";
    appendRecoveryNumber(line, static_cast<std::int64_t>(fraction * 100));
    return line + "%)…";
}

std::string rebuildSentence(const RebuildReport& report) {
    std::string phrases;
    appendRecoveryNumber(phrases, report.journalSegments);
    phrases += report.journalSegments == 1 ? " saved phrase" : " saved phrases";
    if (report.reused) return "The transcript was already rebuilt from " + phrases + ".";
    double replayed = 0;
    for (const auto& [track, seconds] : report.replayedSeconds) replayed += seconds;
    if (replayed > 0) {
        return "Transcript rebuilt from " + phrases + "; transcribed " + duration(replayed) + " of uncovered audio.";
    }
    return "Transcript rebuilt from " + phrases + ".";
}

std::optional<std::string> speakerSentence(const PostProcessingRecord& record, const std::filesystem::path& session,
                                           const SystemEnv& env) {
    if (record.runID) {
        std::optional<std::size_t> speakers;
        try {
            speakers = SessionSpeakerStore::readRun(*record.runID, session, env).speakers.size();
        } catch (...) {
            // An unreadable run says nothing about its speakers.
        }
        if (speakers) {
            std::string sentence = "Speaker labels: ";
            appendRecoveryNumber(sentence, static_cast<std::int64_t>(*speakers));
            return sentence + (*speakers == 1 ? " speaker." : " speakers.");
        }
    }
    if (record.state == PostProcessingState::partial || record.state == PostProcessingState::failed) {
        return std::nullopt;
    }
    return record.message;
}

}  // namespace SessionRecoveryCommand

}  // namespace auren
