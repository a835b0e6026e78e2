#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"

namespace auren {

// What the pronunciation editor's store read: the list, or why the file
// could not be read (the list is then empty).
struct PronunciationSheetLoaded {
    PronunciationList list;
    std::optional<std::string> problem;
};

// The pronunciation editor's three operations on the list; none throws,
// every outcome is a text for the editor's feedback line.
struct PronunciationSheetStore {
    std::function<Task<PronunciationSheetLoaded>()> load;
    std::function<Task<std::string>(std::string written, std::string sayAs)> set;
    std::function<Task<std::string>(std::vector<std::string> written)> remove;
};

}  // namespace auren
