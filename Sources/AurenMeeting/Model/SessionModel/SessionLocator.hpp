#pragma once

#include <filesystem>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"

namespace auren {

// Finds the saved session a user names on the command line, by its session
// ID or by a path to its ".auren" folder. It only looks (one lstat of the
// candidate folder) and keeps no state: nothing is created, opened or
// changed, and the answer describes the disk at the moment of that look.
namespace SessionLocator {

// What a path names, the last component taken without following a link.
enum class Kind { folder, symbolicLink, otherFile, missing };

// The session folder `argument` names, blanks and line breaks around it
// ignored. A text with no slash, no leading "~" or ".", no ".auren" ending
// (in any case) that reads as a UUID is a session ID: the folder
// "<ID upper-case>.auren" directly in `root`. Anything else is a path: a
// leading "~" or "~user" expanded with `environment`'s HOME or the user's
// password entry (an unknown user leaves the text as typed), a relative path
// taken from the current folder (not from `root`), "." and ".." dropped
// without looking at the disk, a trailing slash ignored; it may lie anywhere
// and must end in a case-sensitive ".auren" with at least one character
// before it. Links in parent folders are followed; a link at the folder's
// own name is refused.
//
// Throws AurenError invalidInput with one of the sentences
//   "Name a session: the path to its .auren folder or its session ID."
//   "There is no session <ID> in <root>. Give the path to its .auren folder instead."
//   "<folder> is a symbolic link, not a session folder."
//   "<folder> is not a session folder."
//   "<argument> is not a session: give the path to a .auren folder or a session ID."
//   "<path> is a symbolic link; give the session folder itself."
//   "<path> is not a folder."
//   "There is no session folder at <path>."
// or io from kind(). <root> is `root` as given, <argument> the trimmed text.
std::filesystem::path resolve(std::string_view argument, const std::filesystem::path& root,
                              const Environment& environment = processEnvironment());

// The folder a command that works on any folder path is given: a text that
// reads as a session ID (as resolve reads one) is looked up in `root` with
// resolve's sentences; any other text is the path as the tool takes every
// path ("~" expanded with `environment`, a relative path from the current
// folder, "." and ".." dropped, no trailing slash), not looked at: whether it
// holds a session is the command's to say.
std::filesystem::path resolveFolder(std::string_view argument, const std::filesystem::path& root,
                                    const Environment& environment = processEnvironment());

// What is at `url` by lstat: missing for ENOENT and ENOTDIR, otherwise
// AurenError io "Cannot look at <path>: <system reason>.".
Kind kind(const std::filesystem::path& url);

}  // namespace SessionLocator

}  // namespace auren
