#pragma once

#include <filesystem>

#include "AurenCore/Base/Environment.hpp"

namespace auren {

// Where Murmel keeps its data. Computed anew at every call from the
// environment; nothing is created or checked on disk.
//
//   support folder   $AUREN_SUPPORT_DIR, else ${XDG_DATA_HOME:-~/.local/share}/Auren
//   sessions folder  $AUREN_DATA_DIR,    else ${XDG_DATA_HOME:-~/.local/share}/Auren/Sessions
//   history folder   <support folder>/History
//   config folder    ${XDG_CONFIG_HOME:-~/.config}/Auren (the user defaults)
//   people folder    <support folder>/Speakers
//   log folder       ${XDG_STATE_HOME:-~/.local/state}/Auren/Logs (the recorder's logs)
//   temporary folder ${XDG_CACHE_HOME:-~/.cache}/Auren/tmp (output of children, hand-overs)
//
// The two variables are independent. An empty value counts as unset; a
// leading "~" or "~user" is expanded; a relative path is taken against the
// current working folder.
namespace AurenPaths {

// The product folder, "Auren" in the user's data folder, whatever the variables say.
std::filesystem::path applicationSupport(const Environment& environment);
std::filesystem::path applicationSupport();

std::filesystem::path sessions(const Environment& environment);
std::filesystem::path sessions();

std::filesystem::path supportRoot(const Environment& environment);
std::filesystem::path supportRoot();

// The dictation history: "History" in the support folder.
std::filesystem::path dictationHistory(const Environment& environment);
std::filesystem::path dictationHistory();

// The folder of the user defaults file: "Auren" in $XDG_CONFIG_HOME when it
// is absolute, else in ~/.config.
std::filesystem::path configFolder(const Environment& environment);
std::filesystem::path configFolder();

// The people folder, "Speakers" in the support folder.
std::filesystem::path speakerProfiles(const Environment& environment);
std::filesystem::path speakerProfiles();

// The user's data folder: $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::filesystem::path userDataFolder(const Environment& environment);

// The folder of the recorder's per-session logs, "Auren/Logs" in the
// user's state folder.
std::filesystem::path logs(const Environment& environment);
std::filesystem::path logs();

// The user's state folder: $XDG_STATE_HOME when it is absolute, else ~/.local/state.
std::filesystem::path userStateFolder(const Environment& environment);

// The per-user temporary folder, "Auren/tmp" in the user's cache folder (on
// disk, private to the user; PrivateTemporaryFolder makes and checks it).
// Never the shared /tmp.
std::filesystem::path temporary(const Environment& environment);
std::filesystem::path temporary();

// The user's cache folder: $XDG_CACHE_HOME when it is absolute, else ~/.cache.
std::filesystem::path userCacheFolder(const Environment& environment);

// The user's home folder: $HOME when set, else the password entry's.
std::filesystem::path homeFolder(const Environment& environment);

// The steps every override variable follows: empty means unset, tilde
// expansion, relative paths against the working folder.
std::filesystem::path resolveOverride(const std::string& value, const Environment& environment);

}  // namespace AurenPaths

}  // namespace auren
