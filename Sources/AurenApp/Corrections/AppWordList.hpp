#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenAppModel/MainWindow/Corrections/WordListAddResult.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace auren {

class WordListView;

// What the app's word list works with: words.json, the people store's
// folder, the environment of their file steps; the app's copy of the list
// (given every list read or written, with its stamp and problem), the
// dictation vocabulary set again, the Corrections section's table when it
// was made, the corrections in use, the people's names (empty: read from
// `speakers`) and the read of the list (empty: the store's).
struct AppWordListContext {
    std::filesystem::path file;
    std::filesystem::path speakers;
    std::reference_wrapper<const SystemEnv> env;
    std::function<void(const WordList& list, const std::optional<WordListStore::Stamp>& stamp,
                       const std::optional<std::string>& problem)>
        adopt;
    std::function<void()> vocabularyChanged;
    std::function<WordListView*()> table;
    std::function<CorrectionList()> corrections;
    std::function<std::vector<std::string>()> names;
    std::function<WordList(const WordListStore& store)> read;
};

// The app's one writer of words.json: the list kept in step with the file by
// its change stamp (a refresh with an unchanged file reads nothing), every
// change made under the file's lock on the list on disk and pushed to the
// dictation vocabulary and the word list table; the table's add, remove and
// often-heard-as edits, the review's term and the meeting vocabulary. Used
// on the main executor only.
class AppWordList : public std::enable_shared_from_this<AppWordList> {
public:
    static constexpr const char* saveFailedPrefix = "Could not save the word list: ";
    static constexpr const char* readFailedPrefix = "Could not read words.json: ";
    static constexpr const char* offSuffix = " The word list is off until it is fixed or removed.";

    static std::shared_ptr<AppWordList> make(AppWordListContext context);

    // Reads the file again when its stamp changed or the list is off, then
    // pushes; nothing otherwise.
    void refresh();
    // Reads the file; pushes nothing.
    void load();
    // Pushes the list to the dictation vocabulary and the table.
    void changed();
    // Runs `body` on the list on disk under the lock and takes the written
    // list into use; a failure reads the file again, pushes, and throws.
    template <class Body>
    auto change(Body&& body) {
        try {
            auto update = store_.update(std::forward<Body>(body));
            written(std::move(update.list), update.stamp);
            return std::move(update.result);
        } catch (...) {
            failed();
            throw;
        }
    }

    // The table's callbacks.
    WordListAddResult addWords(const std::vector<std::string>& lines);
    std::string removeWords(const std::vector<std::string>& terms);
    std::string setHeardAs(const std::vector<std::string>& words, const std::string& term);
    static std::string describe(const std::vector<WordList::AddOutcome>& outcomes);
    // The review window's term, with the often-heard-as word it was heard as.
    std::string addReviewTerm(const std::string& term, const std::optional<std::string>& heardAs);
    // The term's often-heard-as words after a refresh; none when it is not
    // listed.
    std::optional<std::vector<std::string>> heardAs(const std::string& term);
    // At most 100 strings: the terms, the people's names sorted, the
    // corrections' words.
    std::vector<std::string> meetingVocabulary(const std::vector<std::string>& languages);
    // A new table wired to this list (the caller owns it); its callbacks do
    // nothing once the list is gone.
    WordListView* makeWordListView();

    const WordList& list() const noexcept { return list_; }
    const std::optional<WordListStore::Stamp>& stamp() const noexcept { return stamp_; }
    const std::optional<std::string>& problem() const noexcept { return problem_; }

private:
    explicit AppWordList(AppWordListContext context);
    void written(WordList list, const std::optional<WordListStore::Stamp>& stamp);
    void failed();
    std::vector<std::string> peopleNames() const;

    AppWordListContext context_;
    WordListStore store_;
    WordList list_;
    std::optional<WordListStore::Stamp> stamp_;
    std::optional<std::string> problem_;
};

}  // namespace auren
