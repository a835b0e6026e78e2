#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace auren {

// How a reading's output file is named from a title and made to fit its
// volume: the character rules, the reserved device names, the volume's
// limit and the name lengths of the temporary files a reading makes.
namespace ReadingOutput {

// The stem used when no usable name remains.
inline constexpr std::string_view fallbackName = "Reading";
// The output's extension, without its dot.
inline constexpr std::string_view fileExtension = "m4a";
// The file-name limit assumed for a volume that reports none.
inline constexpr std::int64_t defaultNameLimit = 255;

// The exclusive publisher's removal folder ".auren-delete-<UUID>.partial"
// and the length of its prefix ".auren-delete-".
inline constexpr std::size_t removalNameLength = 58;
inline constexpr std::size_t removalPrefixLength = 14;

// The join file ".auren-join-<16 hex>-<UUID>.m4a".
std::size_t joinNameLength();
// The audio-book writer's temporary name for the join file.
std::size_t temporaryNameLength();
// The longest name a reading creates beside its output.
std::size_t outputFolderNameLength();
// The longest name a reading creates in and beside its cache folder.
std::size_t cacheFolderNameLength();

// An output file name (".m4a" included) from the title, else from the
// fallback text, else "Reading.m4a": characters a file name cannot hold
// replaced or dropped, white space collapsed, at most 100 characters, a
// reserved device name given a "_" in front, shortened to `limit`.
std::string fileName(const std::optional<std::string>& title, const std::optional<std::string>& fallback,
                     std::int64_t limit);

// A caller's file name made safe and short enough: unchanged (in NFC) when
// it fits and is no device name, else shortened with ".m4a" kept or added.
std::string fitting(std::string_view name, std::int64_t limit);

// Whether the name fits a limit in UTF-8 bytes, in UTF-16 units and in
// UTF-16 units of its canonical decomposition.
bool fits(std::string_view name, std::int64_t limit);

// Whether the name's stem (before the first ".", trailing spaces removed)
// is a device name such as "CON" or "LPT1", in any case.
bool isReserved(std::string_view name);

// The folder's file-name limit in bytes: the bound override
// (ReadingOverrides::volumeNameLimit), else pathconf's; a result outside 1
// to 254 gives 255.
std::int64_t nameLimit(const std::string& folder);

}  // namespace ReadingOutput

}  // namespace auren
