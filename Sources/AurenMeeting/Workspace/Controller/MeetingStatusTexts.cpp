/*
 * Builds the user-visible lines for a meeting from a status snapshot, keeping nothing between
 * calls. Names pass through displayName before they enter a line, so headline and savingText
 * shorten them alike. The two split the recorder's phases: headline words those up to stopping,
 * savingText those that follow capture.
 */
#include "AurenMeeting/Workspace/Controller/MeetingStatusTexts.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"

namespace auren::MeetingStatusTexts {

namespace {

constexpr std::size_t statusTextsLongestName = 60;

// Several internal stages share one wording, so the text can stay the same while the stage
// changes. A stage not named here reads as "reading the transcript".
std::string savingStageText(const PostProcessingStage& stage) {
    if (stage == PostProcessingStage::languages) return "detecting languages";
    if (stage == PostProcessingStage::wordFixes) return "fixing misheard words";
    if (stage == PostProcessingStage::render || stage == PostProcessingStage::echo ||
        stage == PostProcessingStage::diarize || stage == PostProcessingStage::align ||
        stage == PostProcessingStage::recognize) {
        return "labelling speakers";
    }
    if (stage == PostProcessingStage::exportFiles) return "writing transcript files";
    return "reading the transcript";
}

// " 42%" for 0.42: the nearest whole per cent of the fraction capped at 1,
// a half going up; nothing without a fraction.
std::string savingPercent(const std::optional<double>& fraction) {
    if (!fraction) return "";
    double value = std::min(*fraction, 1.0);
    // std::min lets a NaN in its first argument through, and converting that to an integer is
    // undefined, so it becomes 0 along with negative values. For 0.125 the next line computes
    // floor(12.5 + 0.5), giving " 13%".
    if (std::isnan(value) || value < 0) value = 0;
    const auto percent = static_cast<long>(std::floor(value * 100 + 0.5));
    return " " + std::to_string(percent) + "%";
}

}  // namespace

std::string displayName(std::string_view name) {
    std::string text(name);
    std::replace(text.begin(), text.end(), '\n', ' ');
    // Length is counted in graphemes, not bytes, so an accented letter or emoji counts once and is
    // not cut in half. A 61-grapheme name keeps 59 and gains the ellipsis, 60 in all.
    if (Graphemes::count(text) <= statusTextsLongestName) return text;
    return Graphemes::prefix(text, statusTextsLongestName - 1) + "\u2026";
}

std::string headline(const RecorderStatus& status) {
    const std::string name = displayName(status.name);
    switch (status.phase) {
        case RecorderPhase::starting:
            return "\u25CC Starting \u2014 " + name;
        case RecorderPhase::paused:
            return "\u23F8 Paused \u2014 " + name;
        case RecorderPhase::waiting:
            return "\u25CC Waiting for audio \u2014 " + name;
        case RecorderPhase::sleeping:
            return "\u25CC Paused while the computer sleeps \u2014 " + name;
        case RecorderPhase::stopping:
            return "Stopping \u2014 " + name + "\u2026";
        // These phases share the recording headline, so a caller that wants saving words must use
        // savingText.
        case RecorderPhase::recording:
        case RecorderPhase::transcribing:
        case RecorderPhase::postprocessing:
        case RecorderPhase::exited:
        case RecorderPhase::unknown:
            break;
    }
    return "\u25CF Recording \u2014 " + name;
}

std::string detailLine(const RecorderStatus& status) {
    std::string line = MeetingFormat::clock(status.elapsedSeconds) + " \u00B7 " +
                       MeetingFormat::gigabytes(status.bytesWritten) + " used";
    if (status.freeBytes) line += " \u00B7 " + MeetingFormat::gigabytes(*status.freeBytes) + " free";
    if (status.screenSnapshotStatus) line += " \u00B7 " + *status.screenSnapshotStatus;
    return line;
}

std::optional<std::string> transcriptionLine(const RecorderStatus& status) {
    if (status.tracks.empty()) return std::nullopt;
    const auto any = [&status](auto test) { return std::any_of(status.tracks.begin(), status.tracks.end(), test); };
    // Tested before "live" because a track that is behind is also not off; the other order would
    // hide the delay.
    if (any([](const TrackStatus& track) { return track.transcription == TranscriptionState::behind; })) {
        return "Transcription: behind \u2014 will finish after stop";
    }
    if (any([](const TrackStatus& track) { return track.transcription != TranscriptionState::off; })) {
        return "Transcription: live";
    }
    return "Transcription: off";
}

std::vector<RecorderWarning> shownWarnings(const RecorderStatus& status) {
    std::vector<RecorderWarning> shown;
    for (const RecorderWarning& warning : status.warnings) {
        if (warning.code != RecorderWarningCode::echoRisk) shown.push_back(warning);
    }
    return shown;
}

std::string savingText(const std::optional<RecorderStatus>& status, const std::optional<std::string>& name) {
    // The status's name wins even when `name` is given.
    const std::string shown = displayName(status ? status->name : name.value_or("meeting"));
    if (!status) return "Saving " + shown + "\u2026";
    // Progress is ignored while transcribing, even if the status carries some.
    if (status->phase == RecorderPhase::transcribing) return "Saving " + shown + " \u2014 finishing the transcript\u2026";
    if (!status->progress) return "Saving " + shown + "\u2026";
    // Stage render at fraction 0.42 ends in "labelling speakers 42%"; without a fraction the text
    // stops after the stage.
    return "Saving " + shown + " \u2014 " + savingStageText(status->progress->stage) +
           savingPercent(status->progress->fraction);
}

}  // namespace auren::MeetingStatusTexts
