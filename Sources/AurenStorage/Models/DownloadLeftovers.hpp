#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Models/HubRefusal.hpp"

namespace auren {

// What a failed model install leaves for the next run, and how its message
// says so: an install that fails keeps a partial download only when bytes of
// it arrived (the next run resumes from them), and its message says whether
// anything was kept.
namespace DownloadLeftovers {

// The bytes the regular files at or below `path` hold; 0 when nothing is
// there. Never fails: anything but a folder or a regular file (a link, never
// followed) and an entry that cannot be read count as one byte, so that
// what is not plainly empty is never taken for empty.
std::int64_t bytesBelow(const std::filesystem::path& path) noexcept;

// Removes the entry `name` of `folder` (a staging folder or a partial file,
// links never followed) when it holds no byte; the bytes it keeps. Never
// fails: a removal that fails is logged and counts as kept.
std::int64_t removeUnlessKept(const std::filesystem::path& folder, const std::string& name,
                              const SystemEnv& env) noexcept;

// "1 byte", "2000 bytes", "3.4 MB", "1.6 GB" (decimal units, one decimal).
std::string amount(std::int64_t bytes);

// "The model hub refused <file> (HTTP <status>), so nothing was kept. "
// or, when `kept` bytes of an earlier run stay, "The model hub refused
// <file> (HTTP <status>); what was downloaded of it before (<amount>) is
// kept. ", followed by `instead` (a sentence: what else can be done).
std::string refusedSentence(const HubRefusal& refusal, std::int64_t kept, std::string_view instead);

// "Could not download <subject> (<description>), and nothing was kept.
// Check the network connection, then run <command> again." or, when `kept`
// bytes stay, "Could not download <subject> (<description>); what was
// downloaded so far (<amount>) is kept. Check the network connection, then
// run <command> again to resume."
std::string failedSentence(std::string_view subject, std::string_view description, std::int64_t kept,
                           std::string_view command);

// The line after an install was stopped (Ctrl-C): "Stopped: what was
// downloaded of <subject> so far (<amount>) is kept; run <command> again to
// resume." or, when nothing stays, "Stopped: nothing of <subject> was
// kept."
std::string stoppedSentence(std::string_view subject, std::int64_t kept, std::string_view command);

}  // namespace DownloadLeftovers

}  // namespace auren
