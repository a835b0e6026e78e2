#pragma once

#include <filesystem>
#include <optional>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"

namespace auren {

// The post-processing progress a saving meeting shows in the list.
namespace MeetingProcessingProgress {

// The progress of the session's postprocess.json while its run is
// "running" (which may itself be absent); nothing for any other state, no
// record, and a record that cannot be read, belongs to another session or
// whose session's manifest cannot be read. Blocking file reads, through
// `env`; never throws.
std::optional<PostProcessingProgress> read(const std::filesystem::path& session, const SystemEnv& env);

}  // namespace MeetingProcessingProgress

}  // namespace auren
