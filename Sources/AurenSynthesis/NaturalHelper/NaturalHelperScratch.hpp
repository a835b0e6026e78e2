#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

#include "AurenCore/Env/SystemEnv.hpp"

// The scratch folder a natural-voice helper works in: "auren-natural-<UUID>"
// (mode 0700) in its parent's temporary folder, stamped with the parent's
// process id in ".auren-helper-owner" (mode 0600, the id's decimal digits
// and nothing else), and the check that a folder handed to a helper is such
// a folder, made by that parent, before anything in it is removed.
namespace auren::NaturalHelperScratch {

inline constexpr const char* prefix = "auren-natural-";
inline constexpr const char* marker = ".auren-helper-owner";

// Makes a new scratch folder in `parent` (which must exist) for `owner`.
// Throws AurenError::io "Could not create <path>: <reason>" when the folder
// or its owner file cannot be made, "Could not write <path>: <reason>" when
// the id is not written whole.
std::filesystem::path create(const std::filesystem::path& parent, pid_t owner,
                             const SystemEnv& env);

// Whether `folder` is a scratch folder directly in `parent` (links in both
// resolved), a real folder of `user` (not a link), whose owner file is a
// regular file of `user` of at most 16 bytes holding exactly `owner`'s
// decimal id. Never throws: every failure is false.
bool isMade(const std::filesystem::path& folder, pid_t owner, const std::filesystem::path& parent,
            uid_t user = ::getuid()) noexcept;

}  // namespace auren::NaturalHelperScratch
