/*
 * Keeps a word list in memory in step with its file and turns each edit into a sentence for the
 * user. The stamp taken with a read tells refresh() whether the file must be read again. List,
 * stamp and any read problem are handed to the context together; changed() then tells the
 * vocabulary's listener and the table, if there is one. Edits go through change(), and an
 * exception from it becomes a message instead of reaching the caller.
 */
#include "AurenApp/Corrections/AppWordList.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <variant>

#include "AurenApp/MainWindow/Corrections/WordListView.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/RecognizerVocabulary.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

namespace {

// Gives an unset callback a default, so the code can call it without testing first. The names
// callback is not filled this way: peopleNames() tests it and has its own source.
template <class Function, class Fallback>
void fillWordListStep(Function& function, Fallback fallback) {
    if (!function) function = std::move(fallback);
}

}  // namespace

std::shared_ptr<AppWordList> AppWordList::make(AppWordListContext context) {
    return std::shared_ptr<AppWordList>(new AppWordList(std::move(context)));
}

AppWordList::AppWordList(AppWordListContext context)
    : context_(std::move(context)), store_(context_.file, context_.env.get()) {
    fillWordListStep(context_.adopt, [](const WordList&, const std::optional<WordListStore::Stamp>&,
                                        const std::optional<std::string>&) {});
    fillWordListStep(context_.vocabularyChanged, [] {});
    fillWordListStep(context_.table, []() -> WordListView* { return nullptr; });
    fillWordListStep(context_.corrections, [] { return CorrectionList(); });
    fillWordListStep(context_.read, [](const WordListStore& store) { return store.load(); });
}

// Replaces list, problem and stamp as one set. When the read throws, the list becomes empty, the
// problem gets its text, and the stamp is still kept. The table and the vocabulary's listener are
// not told here; refresh() and failed() do that by calling changed() afterwards.
void AppWordList::load() {
    // 1. The stamp before the read, so a change in between shows next time.
    const std::optional<WordListStore::Stamp> stamp = store_.stamp();
    try {
        list_ = context_.read(store_);
        problem_.reset();
    } catch (...) {
        list_ = WordList();
        problem_ = readFailedPrefix + errorDescription(std::current_exception()) + offSuffix;
    }
    stamp_ = stamp;
    context_.adopt(list_, stamp_, problem_);
}

// An unchanged stamp skips the read, except after a failed one: that is tried again on each call,
// since its cause may go away without changing the stamp.
void AppWordList::refresh() {
    if (!problem_ && store_.stamp() == stamp_) return;
    load();
    changed();
}

void AppWordList::changed() {
    context_.vocabularyChanged();
    if (WordListView* table = context_.table()) table->update(list_.entries(), problem_);
}

// Takes over a list and its stamp without reading the file, so the next refresh() finds the stamps
// equal unless the file changed since.
void AppWordList::written(WordList list, const std::optional<WordListStore::Stamp>& stamp) {
    list_ = std::move(list);
    problem_.reset();
    stamp_ = stamp;
    context_.adopt(list_, stamp_, problem_);
    changed();
}

// Reads the file even when its stamp is unchanged, unlike refresh().
void AppWordList::failed() {
    load();
    changed();
}

// Kilo added, Lima already listed twice and one line too long give "Added: Kilo. Already listed:
// Lima. 1 longer than 100 characters was not added." Empty outcomes add no sentence, so a batch of
// nothing else gives "Nothing to add."
std::string AppWordList::describe(const std::vector<WordList::AddOutcome>& outcomes) {
    std::vector<std::string> added;
    std::vector<std::string> existing;
    std::size_t tooLong = 0;
    std::size_t full = 0;
    for (const WordList::AddOutcome& outcome : outcomes) {
        std::visit(Overloaded{
                       [&](const WordList::Added& value) { added.push_back(value.text); },
                       [&](const WordList::Duplicate& value) {
                           if (std::find(existing.begin(), existing.end(), value.existing) == existing.end()) {
                               existing.push_back(value.existing);
                           }
                       },
                       [](const WordList::Empty&) {},
                       [&](const WordList::TooLong&) { ++tooLong; },
                       [&](const WordList::Full&) { ++full; },
                   },
                   outcome);
    }
    std::vector<std::string> sentences;
    if (!added.empty()) sentences.push_back("Added: " + joined(added, ", ") + ".");
    if (!existing.empty()) sentences.push_back("Already listed: " + joined(existing, ", ") + ".");
    if (tooLong > 0) {
        sentences.push_back(std::to_string(tooLong) + " longer than 100 characters " +
                            (tooLong == 1 ? "was" : "were") + " not added.");
    }
    if (full > 0) sentences.push_back("The list is full (1000 terms): " + std::to_string(full) + " not added.");
    if (sentences.empty()) return "Nothing to add.";
    return joined(sentences, " ");
}

WordListAddResult AppWordList::addWords(const std::vector<std::string>& lines) {
    std::vector<WordList::AddOutcome> outcomes;
    try {
        const Date now = context_.env.get().wallNow();
        outcomes = change([&lines, now](WordList& list) {
            std::vector<WordList::AddOutcome> collected;
            for (const std::string& line : lines) collected.push_back(list.add(line, WordListSource::user, now));
            return collected;
        });
    } catch (...) {
        return WordListAddResult{saveFailedPrefix + errorDescription(std::current_exception()), lines};
    }
    // Outcomes stand in the order of the lines, one for each, so the index links the two. Lines
    // that were too long or met a full list are handed back; empty and duplicate ones are not, as
    // they leave nothing to add.
    std::vector<std::string> unadded;
    for (std::size_t index = 0; index < outcomes.size() && index < lines.size(); ++index) {
        if (std::holds_alternative<WordList::TooLong>(outcomes[index]) ||
            std::holds_alternative<WordList::Full>(outcomes[index])) {
            unadded.push_back(lines[index]);
        }
    }
    return WordListAddResult{describe(outcomes), std::move(unadded)};
}

std::string AppWordList::removeWords(const std::vector<std::string>& terms) {
    std::vector<std::string> removed;
    try {
        removed = change([&terms](WordList& list) {
            std::vector<std::string> gone;
            for (const std::string& term : terms) {
                // A term that was already gone yields no text here and so is left out of the
                // message.
                if (std::optional<std::string> text = list.remove(term)) gone.push_back(std::move(*text));
            }
            return gone;
        });
    } catch (...) {
        return saveFailedPrefix + errorDescription(std::current_exception());
    }
    if (removed.empty()) return "Nothing removed: the list no longer has those terms.";
    return "Removed: " + joined(removed, ", ");
}

std::string AppWordList::setHeardAs(const std::vector<std::string>& words, const std::string& term) {
    std::optional<WordList::HeardAsChange> changeMade;
    try {
        changeMade = change([&words, &term](WordList& list) { return list.setHeardAs(words, term); });
    } catch (...) {
        return saveFailedPrefix + errorDescription(std::current_exception());
    }
    // No result means the term is not listed; a listed term whose words were all cleared still has
    // a result, with empty phrases.
    if (!changeMade) return term + " is no longer in the word list.";
    std::string text = changeMade->phrases.empty()
                           ? changeMade->term + " has no often-heard-as words."
                           : changeMade->term + " is often heard as: " + joined(changeMade->phrases, ", ") + ".";
    if (!changeMade->refused.empty()) {
        text += " Not kept: " + joined(changeMade->refused, ", ") +
                " (the term itself, too long, or past 20 words).";
    }
    return text;
}

std::string AppWordList::addReviewTerm(const std::string& term, const std::optional<std::string>& heardAs) {
    struct Outcome {
        WordList::AddOutcome added;
        std::optional<WordList::HeardAsChange> heard;
    };
    Outcome outcome;
    try {
        const Date now = context_.env.get().wallNow();
        // Both steps happen within one change() call, and the second runs whatever the first
        // returned, so a term already listed can still gain the heard-as words.
        outcome = change([&term, &heardAs, now](WordList& list) {
            Outcome made{list.add(term, WordListSource::review, now), std::nullopt};
            if (heardAs) made.heard = list.addHeardAs({*heardAs}, term);
            return made;
        });
    } catch (...) {
        return saveFailedPrefix + errorDescription(std::current_exception());
    }
    std::string suffix;
    // One phrase was passed in, so front() is enough. With Kilo listed and killo new, the message
    // says that Kilo is in the word list, often heard as killo. A phrase neither added nor
    // unchanged leaves the suffix empty.
    if (outcome.heard && !outcome.heard->added.empty()) {
        suffix = ", often heard as \u201C" + outcome.heard->added.front() + "\u201D";
    } else if (outcome.heard && !outcome.heard->unchanged.empty()) {
        suffix = ", often heard as \u201C" + outcome.heard->unchanged.front() + "\u201D";
    }
    return std::visit(
        Overloaded{
            [&](const WordList::Added& value) {
                return "Added \u201C" + value.text + "\u201D to the word list" + suffix + ".";
            },
            [&](const WordList::Duplicate& value) {
                return "\u201C" + value.existing + "\u201D is in the word list" + suffix + ".";
            },
            [](const WordList::Empty&) { return std::string("Nothing to add to the word list."); },
            [&](const WordList::TooLong&) {
                return "\u201C" + term + "\u201D is longer than 100 characters, so it was not added.";
            },
            [&](const WordList::Full&) {
                return "The word list is full (1000 terms), so \u201C" + term + "\u201D was not added.";
            },
        },
        outcome.added);
}

// No value means the term is not listed; an empty vector means it is listed without heard-as
// words.
std::optional<std::vector<std::string>> AppWordList::heardAs(const std::string& term) {
    refresh();
    if (!list_.contains(term)) return std::nullopt;
    return list_.heardAs(term).value_or(std::vector<std::string>{});
}

std::vector<std::string> AppWordList::peopleNames() const {
    std::vector<std::string> names;
    if (context_.names) {
        names = context_.names();
    } else {
        for (const auto& [id, name] :
             VoiceProfileService::profileNames(SpeakerProfileStore(context_.speakers, context_.env.get()))) {
            names.push_back(name);
        }
    }
    // Code point by code point once canonically composed.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return Unicode::nfc(a) < Unicode::nfc(b);
    });
    return names;
}

std::vector<std::string> AppWordList::meetingVocabulary(const std::vector<std::string>& languages) {
    // Picks up a file changed elsewhere before the terms are used.
    refresh();
    return RecognizerVocabulary::meeting(list_.terms(), peopleNames(), context_.corrections(), languages);
}

WordListView* AppWordList::makeWordListView() {
    // The handlers hold the list weakly, so an open view does not keep it alive. Once it is gone,
    // added lines come back as unadded and the other two handlers return no text.
    const std::weak_ptr<AppWordList> weak = weak_from_this();
    auto* view = new WordListView(
        [weak](const std::vector<std::string>& lines) {
            const auto self = weak.lock();
            return self ? self->addWords(lines) : WordListAddResult{std::string(), lines};
        },
        [weak](const std::vector<std::string>& terms) {
            const auto self = weak.lock();
            return self ? self->removeWords(terms) : std::string();
        },
        [weak](const std::string& term, const std::vector<std::string>& words) {
            const auto self = weak.lock();
            return self ? self->setHeardAs(words, term) : std::string();
        });
    // Fills the new view at once, without waiting for the next changed().
    view->update(list_.entries(), problem_);
    return view;
}

}  // namespace auren
