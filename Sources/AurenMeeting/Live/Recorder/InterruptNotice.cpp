/*
 * Builds a notice with a recovery command that can be pasted into a shell. sessionWord picks the
 * short ID when the folder's name and parent both fit it, and otherwise the quoted folder path.
 * Paths are compared by their text, without touching the disk, so a symbolic link to the sessions
 * folder doesn't match.
 */
#include "AurenMeeting/Live/Recorder/InterruptNotice.hpp"

#include <string_view>

namespace auren {

namespace {

// A folder path as one word of a shell command line.
std::string noticeShellWord(const std::string& text) {
    constexpr std::string_view plain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";
    // Empty text is quoted too, since a bare empty word would vanish from the command line.
    if (!text.empty() && text.find_first_not_of(plain) == std::string::npos) return text;
    std::string quoted = "'";
    for (const char character : text) {
        if (character == '\'') {
            // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += character;
        }
    }
    quoted += '\'';
    return quoted;
}

// The path without a trailing separator, "." and ".." resolved by its text.
std::filesystem::path noticeFolderForm(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    // lexically_normal keeps a trailing separator, so "/a/b/" has an empty filename and its parent
    // "/a/b" is taken. The root has no relative path and stays as it is.
    if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
    return normal;
}

}  // namespace

std::string InterruptNotice::sessionWord(const std::string& sessionID, const std::filesystem::path& folder,
                                         const std::filesystem::path& sessionsFolder) {
    const auto normal = noticeFolderForm(folder);
    const bool foundByID =
        normal.filename() == sessionID + ".auren" && normal.parent_path() == noticeFolderForm(sessionsFolder);
    // The fallback uses the folder as given, not its normalised form.
    return foundByID ? sessionID : noticeShellWord(folder.string());
}

std::string InterruptNotice::afterAudioSaved(const std::string& sessionID, const std::filesystem::path& folder,
                                             const std::filesystem::path& sessionsFolder) {
    return "Stopped before the transcript was finished; the audio is saved in " + folder.string() +
           ". Run murmel session recover " + sessionWord(sessionID, folder, sessionsFolder) + " to finish it.";
}

}  // namespace auren
