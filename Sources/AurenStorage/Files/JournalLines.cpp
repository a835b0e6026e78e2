#include "AurenStorage/Files/JournalLines.hpp"

namespace auren::JournalLines {

Split split(std::string_view data) {
    Split result;
    std::size_t start = 0;
    while (start <= data.size()) {
        const auto end = data.find('\n', start);
        if (end == std::string_view::npos) {
            result.tornTail = start < data.size();
            break;
        }
        result.lines.emplace_back(data.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace auren::JournalLines
