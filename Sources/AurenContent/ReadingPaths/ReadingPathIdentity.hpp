#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace auren {

// The comparison key of a path: two spellings get one key exactly when the
// volume treats them as one name (by case, and by composed or decomposed
// Unicode forms), so that locks, cache folders and ownership records agree
// on which paths name the same file.
namespace ReadingPathIdentity {

// How a volume whose rules are in doubt is treated.
enum class Rule {
    // One key whenever the volume may treat two spellings as one name: for
    // lock files, reservation names, free file names.
    collision,
    // One key only when the volume surely treats them as one name: for
    // proving that two paths are the same file.
    exact,
};

// A volume's name rules; absent when unknown.
struct NameRules {
    // True when names that differ only in case are kept apart.
    std::optional<bool> caseSensitive;
    // True when composed and decomposed spellings are one name; never false.
    std::optional<bool> normalizationInsensitive;

    bool operator==(const NameRules&) const = default;
};

using VolumeRules = std::function<NameRules(const std::string& folder)>;

// The rules of the folder's volume. On Linux: FAT, exFAT and SMB shares
// fold case; a folder with the case-folding attribute (ext4, tmpfs) folds
// case and normalisation; an ext4 or tmpfs folder without it keeps both
// apart; anything else is unknown.
NameRules volumeRules(const std::string& folder);

// Whether the path's volume keeps names that differ in case apart; none
// when unknown.
std::optional<bool> volumeCaseSensitivity(const std::string& path);

// The key of a path: its folder's real path and its last component as the
// rule and the volume's rules transform it (the folder is never
// transformed).
std::string key(const std::string& path, Rule rule, const VolumeRules& volume = volumeRules);

}  // namespace ReadingPathIdentity

}  // namespace auren
