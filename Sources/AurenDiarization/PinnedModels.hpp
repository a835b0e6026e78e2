#pragma once

#include <string_view>
#include <vector>

#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

// The speaker-model files this build trusts: path below the repository
// folder, size and SHA-256 of each, sorted by path, as the manifest
// recording (AUREN_RECORD_MODEL_MANIFEST=1 murmel setup --speakers) prints
// them for the pinned revision; it must hold the upstream weight files the
// speaker engine is converted from (Engine/PinnedWeightSources names their
// paths). The list is empty until a download of the pinned revision is
// recorded: set-up then refuses to install anything, and no install is ever
// verified.
namespace PinnedModels {

const std::vector<PinnedFile>& files();

// ModelTreeDigest::digest of files(), kept beside the list (that of an
// empty list while it is empty).
inline constexpr std::string_view treeDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}  // namespace PinnedModels

}  // namespace auren
