/*
 * Carries out the word list verbs: it hands terms and phrases to the list inside a store update
 * and turns the answers into report lines and an exit code. Each writing verb makes one update,
 * and the body given to it only gathers results; the report is built after the update has
 * returned, from those results and the list they left. Adding and importing share one path,
 * addTerms. Listing terms or phrases goes through a plain load instead. Faults in a file to import
 * are thrown before the store is touched.
 */
#include "AurenStorage/UserStores/WordListCommand.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::WordListCommand {

namespace {

// A term the user typed as the messages show it: cleaned, or as given when
// nothing is left; cut short and its control characters escaped.
std::string shown(std::string_view term) { return shownInput(WordList::cleaned(term).value_or(std::string(term))); }

// The stored spelling of a term: the entry the list's own matching finds, or
// the term as shown when none does.
std::string storedSpelling(const WordList& list, std::string_view term) {
    // Both sides are compared by key, so a term typed in another form that has the same key still
    // yields the spelling kept in the list.
    const std::string key = WordList::termKey(term);
    for (const auto& entry : list.entries())
        if (WordList::termKey(entry.text) == key) return entry.text;
    return shown(term);
}

// Zero falls through to the last line, "The word list has 0 terms." The recognizer note starts at
// 101: with exactly 100 terms nothing is left out, so the plain line is used.
std::string countLine(std::size_t count) {
    if (count == 1) return "The word list has 1 term.";
    if (count > 100) return "The word list has " + std::to_string(count) + " terms; the recognizer gets the first 100.";
    return "The word list has " + std::to_string(count) + " terms.";
}

std::string phrasesLine(const WordList::HeardAsChange& change) {
    if (change.phrases.empty()) return change.term + " has no often-heard-as phrases.";
    return change.term + " is often heard as: " + joined(change.phrases, ", ") + ".";
}

// One line for every refusal of one kind, where the first of them stood:
// "Not added: a term longer than 100 characters." for one, "Not added: 200
// terms, as the word list is full (1000 terms)." for many.
struct WordListRefusalLine {
    std::size_t count = 0;
    std::size_t at = 0;  // its index in the errors

    // The first refusal reserves an empty line in the errors and later ones are only counted. With
    // one duplicate reported before it, the first refusal takes index 1; duplicates that follow go
    // to 2 and up, and write() later fills index 1. An index is kept rather than a pointer because
    // the vector may move its strings as it grows.
    void note(Report& report) {
        if (count++ == 0) {
            at = report.errors.size();
            report.errors.emplace_back();
        }
        report.exitCode = 1;
    }
    // Call this after the last note(), since the count has to be final, and with the errors still
    // in the same order. `one` is a whole sentence but `many` only the end of one: a count of 3
    // gives "Not added: 3 terms, each longer than 100 characters." With a count of 0 no line was
    // reserved and `at` means nothing, hence the test.
    void write(Report& report, const std::string& one, const std::string& many) const {
        if (count > 0) report.errors[at] = count == 1 ? one : "Not added: " + std::to_string(count) + " terms, " + many;
    }
};

// Sorts the outcomes into lines in the order the terms were given. An empty term is passed over
// without a line and leaves the exit code alone, while a term that is too long or finds the list
// full sets it to 1 through note().
Report addOutcomesReport(const std::vector<WordList::AddOutcome>& outcomes, std::size_t count) {
    Report report;
    std::vector<std::string> added;
    WordListRefusalLine tooLong;
    WordListRefusalLine full;
    for (const auto& outcome : outcomes) {
        std::visit(Overloaded{
                       [&](const WordList::Added& a) { added.push_back(a.text); },
                       [&](const WordList::Duplicate& d) {
                           // A duplicate goes to the error lines but does not count as a failure:
                           // the exit code stays as it was.
                           report.errors.push_back("Already in the word list: " + d.existing);
                       },
                       [](const WordList::Empty&) {},
                       [&](const WordList::TooLong&) { tooLong.note(report); },
                       [&](const WordList::Full&) { full.note(report); },
                   },
                   outcome);
    }
    // Both reserved lines have to be filled before the report is returned, or an empty line would
    // be left among the errors.
    tooLong.write(report, "Not added: a term longer than 100 characters.", "each longer than 100 characters.");
    full.write(report, "Not added: the word list is full (1000 terms).", "as the word list is full (1000 terms).");
    if (!added.empty()) report.output.push_back("Added: " + joined(added, ", ") + ".");
    report.output.push_back(countLine(count));
    return report;
}

// A phrase that was listed already is mentioned without changing the exit code; a refused one sets
// it to 1. The closing line then shows the term's phrases even when nothing was added.
void addChange(Report& report, const WordList::HeardAsChange& change) {
    for (const auto& phrase : change.unchanged)
        report.errors.push_back("Already listed for " + change.term + ": " + phrase);
    for (const auto& phrase : change.refused) {
        report.errors.push_back("Not added for " + change.term + ": " + phrase +
                                " (the term itself, longer than 100 characters, without a letter, or past 20 "
                                "phrases).");
        report.exitCode = 1;
    }
    report.output.push_back(phrasesLine(change));
}

// Here an unchanged phrase is one that could not be removed because it was not listed, so unlike
// in addChange it sets the exit code to 1.
void removeChange(Report& report, const WordList::HeardAsChange& change) {
    if (!change.removed.empty()) report.output.push_back("Removed: " + joined(change.removed, ", ") + ".");
    for (const auto& phrase : change.unchanged) {
        report.errors.push_back(change.term + " is not listed as heard as: " + phrase);
        report.exitCode = 1;
    }
    report.output.push_back(phrasesLine(change));
}

// What the update body brings out of the lock: one outcome for each term, in order, and a phrase
// change only for terms that took part in the second pass. The list's own alternative of the same
// name is always written WordList::Added.
struct Added {
    std::vector<WordList::AddOutcome> outcomes;
    std::vector<WordList::HeardAsChange> changes;
};

// The one update of `add` and `importFile`.
Report addTerms(const std::vector<std::string>& terms, const std::vector<std::string>& heardAs,
                const WordListStore& store, const WordListSource& source, Date at) {
    // All terms go into one update, so the file is locked once and written at most once however
    // many there are, and an exception part way leaves it as it was.
    auto update = store.update([&](WordList& list) {
        Added done;
        for (const auto& term : terms) done.outcomes.push_back(list.add(term, source, at));
        // A second pass, run once every term has been tried. The outcomes no longer grow here, so
        // the pointers taken into them below stay valid.
        if (!heardAs.empty()) {
            for (const auto& outcome : done.outcomes) {
                const std::string* term = nullptr;
                if (const auto* added = std::get_if<WordList::Added>(&outcome)) term = &added->text;
                if (const auto* duplicate = std::get_if<WordList::Duplicate>(&outcome)) term = &duplicate->existing;
                // Phrases are attached by the list's spelling, not by what was typed. Empty, too
                // long and refused terms have no entry to attach to and leave the pointer null.
                if (term == nullptr) continue;
                if (auto change = list.addHeardAs(heardAs, *term)) done.changes.push_back(std::move(*change));
            }
        }
        return done;
    });
    // The count comes from the list as the update left it, not from a second load that might
    // already see another writer's change.
    Report report = addOutcomesReport(update.result.outcomes, update.list.count());
    for (const auto& change : update.result.changes) addChange(report, change);
    return report;
}

}  // namespace

std::vector<std::string> list(const WordListStore& store) { return store.load().terms(); }

Report add(const std::vector<std::string>& terms, const std::vector<std::string>& heardAs,
           const WordListStore& store, const WordListSource& source, Date at) {
    return addTerms(terms, heardAs, store, source, at);
}

Report heardAs(const std::optional<std::string>& of, const WordListStore& store) {
    const WordList list = store.load();
    Report report;
    if (!of) {
        for (const auto& entry : list.entries()) {
            // A term without phrases may hold no list at all or an empty one; both are skipped.
            if (!entry.heardAs || entry.heardAs->empty()) continue;
            report.output.push_back(entry.text + ": " + joined(*entry.heardAs, ", "));
        }
        // Having nothing to show is told on the error lines, yet the exit code stays 0, unlike for
        // a term that is not listed.
        if (report.output.empty()) report.errors.push_back("No term has often-heard-as phrases.");
        return report;
    }
    // Absent means the term is not in the list; an empty result means it is listed but has no
    // phrases. The two need different answers and exit codes.
    const auto phrases = list.heardAs(*of);
    if (!phrases) {
        report.errors.push_back("Not in the word list: " + shown(*of));
        report.exitCode = 1;
        return report;
    }
    const std::string name = storedSpelling(list, *of);
    if (phrases->empty()) {
        report.output.push_back(name + " has no often-heard-as phrases.");
    } else {
        report.output.push_back(name + ": " + joined(*phrases, ", "));
    }
    return report;
}

Report changeHeardAs(std::string_view of, const std::vector<std::string>& adding,
                     const std::vector<std::string>& removing, const WordListStore& store) {
    // Carries the results out of the update. The two changes stay absent when that step was not
    // asked for or the term is not listed.
    struct Changes {
        std::optional<WordList::HeardAsChange> added;
        std::optional<WordList::HeardAsChange> removed;
        std::optional<std::vector<std::string>> phrases;  // when nothing was asked for
    };
    auto update = store.update([&](WordList& list) {
        Changes changes;
        // Adding comes first, so the removal works on the list that the additions left.
        if (!adding.empty()) changes.added = list.addHeardAs(adding, of);
        if (!removing.empty()) changes.removed = list.removeHeardAs(removing, of);
        // With nothing to add or remove the update serves as a read: the list stays equal, so the
        // store does not rewrite the file.
        if (adding.empty() && removing.empty()) changes.phrases = list.heardAs(of);
        return changes;
    });
    const Changes& changes = update.result;
    Report report;
    // Neither change being there has two causes, and `phrases` tells them apart: it is set only
    // when no phrase was given and the term is listed.
    if (!changes.added && !changes.removed) {
        if (changes.phrases) {
            // No phrase was given for a listed term: show what it has.
            WordList::HeardAsChange nothing;
            // A change is filled in only so that phrasesLine can word the answer; its other lists
            // stay empty and are not used.
            nothing.term = storedSpelling(update.list, of);
            nothing.phrases = *changes.phrases;
            report.output.push_back(phrasesLine(nothing));
            return report;
        }
        const std::string term = shown(of);
        report.errors.push_back("Not in the word list: " + term + ". Add it first: murmel words add \"" + term +
                                "\" --heard-as \u2026");
        report.exitCode = 1;
        return report;
    }
    // Each of the two ends with its own phrases line, so a call that both added and removed prints
    // two of them.
    if (changes.added) addChange(report, *changes.added);
    if (changes.removed) removeChange(report, *changes.removed);
    return report;
}

Report remove(const std::vector<std::string>& terms, const WordListStore& store) {
    auto update = store.update([&](WordList& list) {
        // One slot for each term, in order, empty where nothing was removed. The loop over `terms`
        // below relies on the matching indexes.
        std::vector<std::optional<std::string>> removed;
        for (const auto& term : terms) removed.push_back(list.remove(term));
        return removed;
    });
    Report report;
    std::vector<std::string> removed;
    for (const auto& spelling : update.result)
        if (spelling) removed.push_back(*spelling);
    if (!removed.empty()) report.output.push_back("Removed: " + joined(removed, ", ") + ".");
    for (std::size_t i = 0; i < terms.size(); ++i) {
        // Terms that were found stay removed even when others were not. For "a" and "b" with only
        // "a" listed, the slots are "a" and absent: the report says "Removed: a.", names "b" as
        // missing and has exit code 1.
        if (update.result[i]) continue;
        report.errors.push_back("Not in the word list: " + shown(terms[i]));
        report.exitCode = 1;
    }
    report.output.push_back(countLine(update.list.count()));
    return report;
}

Report importFile(const std::filesystem::path& file, const WordListStore& store, Date at) {
    // The file is read and checked while the arguments are evaluated, before addTerms takes the
    // lock. A bad file therefore leaves the list alone, and a slow one does not keep other writers
    // waiting.
    return addTerms(terms(file), {}, store, WordListSource::user, at);
}

std::vector<std::string> terms(const std::filesystem::path& inFile) {
    UniqueFD fd(::open(inFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw AurenError::invalidInput("Cannot read " + inFile.string() + ": " + systemReason(errno));
    const std::string name = AtomicFile::displayName(inFile);

    // One byte past the cap tells a file that is too large.
    const auto limit = static_cast<std::size_t>(maxImportBytes) + 1;
    std::string bytes;
    bytes.reserve(64 * 1024);
    char buffer[64 * 1024];
    // The limit bounds memory even for input that never ends. A file of exactly 1,048,576 bytes is
    // accepted; the loop stops as soon as 1,048,577 have been read.
    while (bytes.size() < limit) {
        // Never asks for more than is left up to the limit: after 16 full buffers of 65,536 bytes,
        // 1,048,576 are held and the next read asks for a single byte.
        const std::size_t want = std::min(sizeof buffer, limit - bytes.size());
        const ssize_t got = ::read(fd.get(), buffer, want);
        if (got < 0) {
            // A signal interrupted the read before any data came; nothing is lost, so it is tried
            // again.
            if (errno == EINTR) continue;
            throw AurenError::io("Cannot read " + name + ": " + systemReason(errno) + ".");
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (bytes.size() > static_cast<std::size_t>(maxImportBytes))
        throw AurenError::invalidInput(name + " is larger than 1 MB.");
    return terms(bytes, name);
}

std::vector<std::string> terms(std::string_view in, const std::string& name) {
    // Checked before the split, so WordList::lines is only given valid UTF-8.
    if (!UTF8::isValid(in)) throw AurenError::invalidInput(name + " is not UTF-8 text.");
    return WordList::lines(in);
}

}  // namespace auren::WordListCommand
