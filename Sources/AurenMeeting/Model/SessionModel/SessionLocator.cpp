/*
 * Turns what a user typed into a session folder path. The text is first tested as a session ID,
 * which leads to a folder under `root`; other text is resolved as a path. Both routes normalise
 * the path before `kind` looks at it, and `resolve` accepts nothing but a real folder.
 * `resolveFolder` shares the ID route but returns other paths without looking at the disk.
 */
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionLocator {

namespace {

namespace fs = std::filesystem;

// The session ID `text` spells, when it is written as one rather than as a path.
std::optional<UUID> locatorSessionID(std::string_view text) {
    // A slash settles it as a path, so a folder whose name reads like an ID can still be named by
    // putting "./" before it.
    if (text.find('/') != std::string_view::npos) return std::nullopt;
    if (text.starts_with('~') || text.starts_with('.')) return std::nullopt;
    // The lowered copy serves the ending test alone; the parse below gets the text as typed.
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lowered.ends_with(".auren")) return std::nullopt;
    return UUID::parse(text);
}

// `path` with "." and ".." dropped, separators collapsed and no trailing slash.
fs::path locatorStandardized(const fs::path& path) {
    // Normalising keeps a trailing slash, which the loop removes while leaving a lone "/" intact.
    // With the slash left on, `filename()` would be empty and `lstat` would follow a link at the
    // folder's own name, so the symbolic link refusal would not work.
    std::string spelled = path.lexically_normal().string();
    while (spelled.size() > 1 && spelled.back() == '/') spelled.pop_back();
    return spelled;
}

fs::path locateByID(const UUID& id, const fs::path& root) {
    // The folder name is built from the parsed ID, so the letter case the user typed does not
    // matter.
    const std::string canonical = id.uuidString();
    const fs::path folder = locatorStandardized(SessionPaths::folder(canonical, root));
    switch (kind(folder)) {
        case Kind::folder:
            return folder;
        case Kind::symbolicLink:
            throw AurenError::invalidInput(folder.string() + " is a symbolic link, not a session folder.");
        case Kind::otherFile:
            throw AurenError::invalidInput(folder.string() + " is not a session folder.");
        case Kind::missing:
            break;
    }
    throw AurenError::invalidInput("There is no session " + canonical + " in " +
                                   withoutControlCharacters(root.string()) +
                                   ". Give the path to its .auren folder instead.");
}

fs::path locateByPath(const std::string& argument, const Environment& environment) {
    const fs::path path = locatorStandardized(AurenPaths::resolveOverride(argument, environment));
    // The name is judged before the disk is touched, so an existing folder without the right
    // ending gets this message too.
    if (!SessionPaths::isSessionFolderName(path.filename().string())) {
        throw AurenError::invalidInput(shownInput(argument) +
                                       " is not a session: give the path to a .auren folder or a session ID.");
    }
    switch (kind(path)) {
        case Kind::folder:
            return path;
        case Kind::symbolicLink:
            throw AurenError::invalidInput(withoutControlCharacters(path.string()) +
                                           " is a symbolic link; give the session folder itself.");
        case Kind::otherFile:
            throw AurenError::invalidInput(withoutControlCharacters(path.string()) + " is not a folder.");
        case Kind::missing:
            break;
    }
    throw AurenError::invalidInput("There is no session folder at " + withoutControlCharacters(path.string()) + ".");
}

}  // namespace

fs::path resolve(std::string_view argument, const fs::path& root, const Environment& environment) {
    const std::string trimmed = Unicode::trimmedWhitespace(argument);
    if (trimmed.empty()) {
        throw AurenError::invalidInput("Name a session: the path to its .auren folder or its session ID.");
    }
    // The ID test must come first: a bare ID would otherwise be taken as a relative path and
    // refused for lacking the ending.
    if (const auto id = locatorSessionID(trimmed)) return locateByID(*id, root);
    return locateByPath(trimmed, environment);
}

fs::path resolveFolder(std::string_view argument, const fs::path& root, const Environment& environment) {
    // Trimming applies to the ID test alone; the path below is resolved from the argument with its
    // blanks.
    if (const auto id = locatorSessionID(Unicode::trimmedWhitespace(argument))) return locateByID(*id, root);
    return locatorStandardized(AurenPaths::resolveOverride(std::string(argument), environment));
}

Kind kind(const fs::path& url) {
    struct stat status {};
    if (::lstat(url.c_str(), &status) != 0) {
        // Saved at once, because building the message makes calls that may change `errno`.
        const int error = errno;
        // ENOTDIR arises when a parent is not a folder, as in "notes.txt/S.auren"; nothing can
        // exist there, so it counts as missing.
        if (error == ENOENT || error == ENOTDIR) return Kind::missing;
        throw AurenError::io("Cannot look at " + url.string() + ": " + systemReason(error) + ".");
    }
    if (S_ISDIR(status.st_mode)) return Kind::folder;
    // `lstat` describes the link itself, so a link to a folder lands here and not in the folder
    // case above.
    if (S_ISLNK(status.st_mode)) return Kind::symbolicLink;
    return Kind::otherFile;
}

}  // namespace auren::SessionLocator
