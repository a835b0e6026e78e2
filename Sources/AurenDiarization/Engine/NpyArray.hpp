#pragma once

#include <string>
#include <string_view>

#include "AurenDiarization/Engine/SourceTensor.hpp"

namespace auren {

// One NumPy `.npy` array read from its bytes: the magic, the version, the
// header (a Python dictionary literal with exactly `descr`, `fortran_order`
// and `shape`) and the data, whose length must be exactly what the type and
// shape call for. Only plain little-endian numbers in C order are read; an
// object array (which would need a pickle) is refused. Refusals are
// AurenError::invalidInput with one sentence naming `fileName`.
namespace NpyArray {

SourceTensor parse(std::string_view bytes, const std::string& fileName);

}  // namespace NpyArray

}  // namespace auren
