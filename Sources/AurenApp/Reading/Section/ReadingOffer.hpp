#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace auren {

// What a clipboard, a drop or the file panel offers the Reading section:
// its local files (as file URLs), every URL it holds (file URLs may be
// among them) and its text.
struct ReadingOffer {
    std::vector<std::string> files;
    std::vector<std::string> urls;
    std::vector<std::string> strings;

    // Nothing usable: no file, no URL, and every text blank.
    bool isEmpty() const;

    static ReadingOffer of(const QMimeData& data);

    bool operator==(const ReadingOffer&) const = default;
};

}  // namespace auren
