/*
 * Reads every entry of the archive through ModelZip, parses each with NpyArray and returns them by
 * name; one bad entry refuses the whole file.
 */
#include "AurenDiarization/Engine/NpzArchive.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/ModelZip.hpp"
#include "AurenDiarization/Engine/NpyArray.hpp"

namespace auren::NpzArchive {

std::map<std::string, SourceTensor> read(const std::filesystem::path& path) {
    ModelZip zip(path);
    std::map<std::string, SourceTensor> arrays;
    for (const auto& entry : zip.entries()) {
        constexpr std::string_view suffix = ".npy";
        // An entry called just `.npy` is refused as well, since it would leave an empty name.
        if (entry.size() <= suffix.size() || !entry.ends_with(suffix)) {
            throw AurenError::invalidInput("The model file " + zip.name() + " holds " + entry +
                                           ", which is not a NumPy array.");
        }
        const auto name = entry.substr(0, entry.size() - suffix.size());
        // `emplace` keeps the first array and reports the clash, so a repeated name cannot
        // silently replace it.
        if (!arrays.emplace(name, NpyArray::parse(zip.read(entry), zip.name())).second) {
            throw AurenError::invalidInput("The model file " + zip.name() + " holds the array " + name + " twice.");
        }
    }
    return arrays;
}

}  // namespace auren::NpzArchive
