#pragma once

#include <string_view>
#include <vector>

#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

// The speaker-model files this build trusts: path below the repository
// folder, size and SHA-256 of each, sorted by path, as the manifest
// recording (AUREN_RECORD_MODEL_MANIFEST=1 murmel setup --speakers) prints
// them for the pinned revision (DiarizationModels::repository at
// DiarizationModels::revision): the upstream weight files the speaker
// engine is converted from (Engine/PinnedWeightSources names their paths),
// 32,820,977 bytes in all.
namespace PinnedModels {

const std::vector<PinnedFile>& files();

// ModelTreeDigest::digest of files(), kept beside the list.
inline constexpr std::string_view treeDigest = "389cbb042b605ae2e48de011d7c5d150139a79b0534103ba4c7ee99bcac2e7ca";

}  // namespace PinnedModels

}  // namespace auren
