#pragma once

#include <filesystem>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// Puts a verified staging copy of a model (a folder or a single file) in its
// final place beside it, never leaving a half-installed model: an exclusive
// rename when nothing is there yet, else an atomic exchange with the
// installed copy, which is then deleted (a failed deletion only leaves it at
// the staging name). Where the file system has no exchange, a file is renamed
// over the installed one, and an installed folder is moved aside for the new
// one (and back if the new one cannot move in). The shared parent folder is
// flushed last.
namespace ModelPublish {

// `staging` and `final` must share their parent folder. A failed rename or
// exchange: AurenError::io "Cannot move <subject> into <final>: <reason>.".
// Every step is made through the file steps of `env`, whose test seams it
// reads.
void publish(const std::filesystem::path& staging, const std::filesystem::path& final, const std::string& subject,
             const SystemEnv& env);

}  // namespace ModelPublish

}  // namespace auren
