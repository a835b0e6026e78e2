#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The user's Trash in the freedesktop.org layout shared by the desktops:
// a trash folder holds "files/<name>" (the trashed entry itself) and
// "info/<name>.trashinfo" (where it came from and when). An entry on the
// volume of the user's data folder goes to the home trash,
// $XDG_DATA_HOME/Trash; an entry on another volume goes to that volume's own
// trash ("<top>/.Trash/<uid>" when the administrator made a sticky ".Trash",
// else "<top>/.Trash-<uid>"). An entry is only ever renamed into the Trash,
// never copied and deleted.
namespace Trash {

// Moves the entry at `url` (not following a link in its place) into the Trash
// of `environment`'s user; returns where it now lies.
std::filesystem::path move(const std::filesystem::path& url, const Environment& environment,
                           const SystemEnv& env);

// The home trash: "Trash" in the user's data folder.
std::filesystem::path homeTrash(const Environment& environment);

// The top folder of the volume holding `path`: its highest ancestor on the same device.
std::filesystem::path topDirectory(const std::filesystem::path& path);

// The trash folder of the volume whose top folder is `top`, made when
// missing; refuses folders that are links or not the user's.
std::filesystem::path volumeTrash(const std::filesystem::path& top, uid_t user,
                                  const SystemEnv& env);

// Moves the entry at `url` into the trash folder `trash` (making its
// "files" and "info" folders when missing) under a name not yet used there,
// recording `originalPath` as its "Path"; returns the entry's new path.
std::filesystem::path moveInto(const std::filesystem::path& url, const std::filesystem::path& trash,
                               const std::string& originalPath, Date deletedAt,
                               const SystemEnv& env);

// The text of a ".trashinfo" file: the path percent-encoded, the date in local time.
std::string trashInfo(const std::string& originalPath, Date deletedAt);

}  // namespace Trash

}  // namespace auren
