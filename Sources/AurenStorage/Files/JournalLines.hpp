#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// Cuts the bytes of a JSON-lines journal into its complete lines. Every
// journal reader uses it, so that a line torn by a crash is seen the same
// way everywhere: never decoded, only reported.
namespace JournalLines {

struct Split {
    std::vector<std::string> lines;  // each without its line feed; empty lines kept
    bool tornTail = false;           // the data did not end with a line feed

    bool operator==(const Split&) const = default;
};

// n line feeds give n complete lines; whatever follows the last line feed
// is the torn tail, dropped. Empty data gives no lines and no torn tail.
Split split(std::string_view data);

// Cuts a torn last line (one without its line feed) off the journal at `url`,
// after keeping a copy of the whole journal at `backup`, which is created and
// never replaces anything; the cut is flushed. Returns the number of bytes
// cut; nothing when the journal is missing, empty or ends with a line feed.
// A journal larger than `maxBytes` is refused.
std::optional<std::size_t> repairTornTail(const std::filesystem::path& url, const std::filesystem::path& backup,
                                          std::int64_t maxBytes);

}  // namespace JournalLines

}  // namespace auren
