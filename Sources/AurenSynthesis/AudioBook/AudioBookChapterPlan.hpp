#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenSynthesis/AudioBook/AudioBookFileText.hpp"

// How the chapter titles of an audio book's parts become its chapter list:
// which entries start a chapter, the leading chapter, and at least two
// chapters or none.
namespace auren::AudioBookChapterPlan {

// One part's chapter title, if it starts one, at its position (sample
// frames for the writer, the part's index for `titles`).
template <class Position>
struct Entry {
    std::optional<std::string> chapter{};
    Position position{};
};

// A chapter of the plan.
template <class Position>
struct Mark {
    std::string title;
    Position position{};

    bool operator==(const Mark&) const = default;
};

// The title of the chapter put before the first one: the book's title as
// the file takes it, or "Beginning" when there is none or it equals the
// title of one of `marks` ignoring case, diacritics and width.
std::string leadingTitle(const std::optional<std::string>& bookTitle, const std::vector<std::string>& titles);

// The chapters of `entries`: each titled entry (its title as the file takes
// it) whose position lies past the last chapter's, so of several at one
// position the first wins; a leading chapter at zero when the first starts
// later; none at all when fewer than two are left.
template <class Position>
std::vector<Mark<Position>> marks(const std::vector<Entry<Position>>& entries,
                                  const std::optional<std::string>& bookTitle) {
    std::vector<Mark<Position>> result;
    for (const auto& entry : entries) {
        auto title = AudioBookWriter::fileText(entry.chapter, AudioBookWriter::fileTextBudget);
        if (!title) continue;
        if (!result.empty() && !(result.back().position < entry.position)) continue;
        result.push_back(Mark<Position>{std::move(*title), entry.position});
    }
    if (!result.empty() && Position{} < result.front().position) {
        std::vector<std::string> titles;
        titles.reserve(result.size());
        for (const auto& mark : result) titles.push_back(mark.title);
        result.insert(result.begin(), Mark<Position>{leadingTitle(bookTitle, titles), Position{}});
    }
    if (result.size() < 2) return {};
    return result;
}

// The chapter titles the finished book will have, from each part's title in
// order, before anything is rendered.
std::vector<std::string> titles(const std::vector<std::optional<std::string>>& chapters,
                                const std::optional<std::string>& bookTitle);

}  // namespace auren::AudioBookChapterPlan
