/*
 * Words the advice that points users to deep transcription, and finds out whether its model is
 * installed. The notes that take a flag leave out the setup step when the model is already there;
 * the caller supplies that flag.
 */
#include <exception>
#include <string>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"

namespace auren {

// Plain words pass unchanged and others are wrapped in single quotes, with each inner quote
// closed, escaped and reopened: it's becomes 'it'\''s'. Empty text becomes '', so it still counts
// as one argument.
std::string toolShellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                               "0123456789/._-+,:@%=") == std::string::npos;
    if (plain) return text;
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool finalTranscriptModelInstalled() {
    try {
        const DeepTranscriptionDependencies dependencies = makeDeepTranscriptionDependencies();
        return dependencies.modelStatus && dependencies.modelStatus() == DeepModelStatus::installed;
    } catch (const std::exception&) {
        // A failed lookup counts as not installed, so it does not reach the caller as an error.
        return false;
    }
}

std::string finalTranscriptNote(const std::filesystem::path& session) {
    return "A Whisper model is installed: run murmel session deep-transcribe " +
           toolShellWord(session.string()) + " for the final transcript.";
}

std::string deepTranscribeRetryNote(const std::string& session, bool finalTranscriptModel) {
    if (finalTranscriptModel) {
        return "Run murmel session deep-transcribe " + session + " to transcribe the meeting from its saved audio.";
    }
    return "Run murmel setup --whisper, then murmel session deep-transcribe " + session +
           ", to transcribe the meeting from its saved audio.";
}

std::string importRetryNote(bool finalTranscriptModel) {
    // Fits in after "run": with the model the text reads "run murmel session deep-transcribe",
    // without it "run murmel setup --whisper and murmel session deep-transcribe".
    const std::string setup = finalTranscriptModel ? "" : "murmel setup --whisper and ";
    return "To keep the audio and transcribe it with Whisper instead, import it again with --no-transcribe, then "
           "run " + setup + "murmel session deep-transcribe on the new session.";
}

}  // namespace auren
