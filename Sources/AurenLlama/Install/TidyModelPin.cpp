/*
 * Builds the pin from the size and digest constants in TidyModel.
 */
#include "AurenLlama/Install/TidyModelPin.hpp"

#include "AurenCore/TextRepair/TidyModel.hpp"

namespace auren {

TidyModelPin TidyModelPin::qwen() { return {TidyModel::size, std::string(TidyModel::sha256)}; }

}  // namespace auren
