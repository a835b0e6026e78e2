/*
 * Names the chapter that opens a book and works out the chapter titles from the parts' titles
 * alone. The second runs the marks template with part indexes as positions, and marks calls
 * leadingTitle when its first chapter starts past zero.
 */
#include "AurenSynthesis/AudioBook/AudioBookChapterPlan.hpp"

#include <cstdint>

#include "AurenCore/Text/Unicode.hpp"

namespace auren::AudioBookChapterPlan {

// A title without case, diacritics and width, without a locale.
static std::string chapterPlanKey(const std::string& title) {
    return Unicode::foldedForSearch(Unicode::widthFolded(title));
}

std::string leadingTitle(const std::optional<std::string>& bookTitle, const std::vector<std::string>& titles) {
    const auto book = AudioBookWriter::fileText(bookTitle, AudioBookWriter::fileTextBudget);
    if (!book) return "Beginning";
    const std::string key = chapterPlanKey(*book);
    // The folded keys are compared, so a book "Émile" with a chapter "emile" opens with
    // "Beginning" instead of nearly the same name twice.
    for (const auto& title : titles) {
        if (chapterPlanKey(title) == key) return "Beginning";
    }
    return *book;
}

std::vector<std::string> titles(const std::vector<std::optional<std::string>>& chapters,
                                const std::optional<std::string>& bookTitle) {
    std::vector<Entry<std::int64_t>> entries;
    entries.reserve(chapters.size());
    // With {none, "One"} the mark lies at 1 and gains a leading chapter; {"One", none} leaves a
    // single mark at 0 and so no titles.
    for (std::size_t index = 0; index < chapters.size(); ++index) {
        entries.push_back(Entry<std::int64_t>{chapters[index], static_cast<std::int64_t>(index)});
    }
    std::vector<std::string> result;
    for (auto& mark : marks(entries, bookTitle)) result.push_back(std::move(mark.title));
    return result;
}

}  // namespace auren::AudioBookChapterPlan
