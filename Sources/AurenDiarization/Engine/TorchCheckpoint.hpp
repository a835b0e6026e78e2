#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "AurenDiarization/Engine/SourceTensor.hpp"

namespace auren {

// The tensors of a `torch.save` archive, read without running anything: the
// zip is opened by ModelZip, its pickle read by TorchPickle, and every tensor
// found under text keys of (nested) dictionaries is copied out of its storage
// entry, named by its keys joined with dots ("state_dict.conv.weight").
// Every storage record and tensor view is checked against the bytes that are
// really there, and the work of reading grows no faster than the file: the
// names by which shared values are reached and the copies of the tensors are
// counted against its size. Refusals are AurenError::invalidInput with one
// sentence naming the file.
namespace TorchCheckpoint {

std::map<std::string, SourceTensor> read(const std::filesystem::path& path);

}  // namespace TorchCheckpoint

}  // namespace auren
