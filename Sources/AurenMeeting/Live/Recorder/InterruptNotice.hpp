#pragma once

#include <filesystem>
#include <string>

namespace auren {

// What the tool says when an interrupt ends it after a recording's audio was
// saved and before the recording has ended: its transcript and speaker labels
// may be unfinished, and the saved audio is kept.
struct InterruptNotice {
    // "Stopped before the transcript was finished; the audio is saved in
    // <folder>. Run murmel session recover <session> to finish it." The
    // session is named by its ID when its folder is "<ID>.auren" directly in
    // `sessionsFolder` (where the tool looks an ID up), else by the folder's
    // path, in single quotes when it holds anything but letters, digits and
    // _@%+=:,./- (a quote inside written as '\'').
    static std::string afterAudioSaved(const std::string& sessionID, const std::filesystem::path& folder,
                                       const std::filesystem::path& sessionsFolder);

    // The session as one word of a `murmel session` command line, named as
    // above: its ID or its folder's path.
    static std::string sessionWord(const std::string& sessionID, const std::filesystem::path& folder,
                                   const std::filesystem::path& sessionsFolder);
};

}  // namespace auren
