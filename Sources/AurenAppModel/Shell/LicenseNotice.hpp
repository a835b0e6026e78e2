#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace auren {

// The program's own licence, as the About panel states it.
namespace LicenseNotice {

// The app's build property that holds the release tag the build was made
// from, when it has one.
inline constexpr std::string_view sourceTagInfoKey = "MurmelSourceTag";

// The notice: the GNU General Public License, version 3 or later, without
// warranty, and where the complete source of this copy (`bundleName`, the
// name of the folder the app runs from) is: the project's source repository
// at `sourceTag` when there is one (an empty tag counts as none), else the
// repository without a release tag. It names no web address.
std::string text(std::string_view bundleName, const std::optional<std::string>& sourceTag);

}  // namespace LicenseNotice

}  // namespace auren
