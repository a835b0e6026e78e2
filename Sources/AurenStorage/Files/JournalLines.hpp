#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"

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

// Calls `line(std::string_view)` with each complete line of `data` in order,
// without its line feed and without a copy (empty lines included); returns
// whether a torn tail followed the last line feed. Readers of large journals
// use it instead of `split`, and pass over an empty line before decoding it.
template <class Line>
bool forEachLine(std::string_view data, Line&& line) {
    std::size_t start = 0;
    while (start < data.size()) {
        const auto end = data.find('\n', start);
        if (end == std::string_view::npos) return true;
        line(data.substr(start, end - start));
        start = end + 1;
    }
    return false;
}

// n line feeds give n complete lines; whatever follows the last line feed
// is the torn tail, dropped. Empty data gives no lines and no torn tail.
Split split(std::string_view data);

// Cuts a torn last line (one without its line feed) off the journal at `url`,
// after keeping a copy of the whole journal at `backup`, which is created and
// never replaces anything; the cut is flushed. Returns the number of bytes
// cut; nothing when the journal is missing, empty or ends with a line feed.
// A journal larger than `maxBytes` is refused.
std::optional<std::size_t> repairTornTail(const std::filesystem::path& url, const std::filesystem::path& backup,
                                          std::int64_t maxBytes, const SystemEnv& env);

}  // namespace JournalLines

}  // namespace auren
