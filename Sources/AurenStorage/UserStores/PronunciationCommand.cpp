/*
 * Turns list, set and remove requests for pronunciations into store calls and words the outcome as
 * lines for the user. Both changing verbs run one store update, then build their report from what
 * the list returned and from the list as it stands afterwards. Problems with an entry become error
 * lines in the report, while exceptions from the store pass through to the caller.
 */
#include "AurenStorage/UserStores/PronunciationCommand.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren::PronunciationCommand {

namespace {

using Report = WordListCommand::Report;

std::string pair(const Pronunciation& entry) { return entry.written + " \u2192 " + entry.sayAs; }

std::string countLine(std::size_t count) {
    if (count == 1) return "The pronunciation list has 1 entry.";
    return "The pronunciation list has " + std::to_string(count) + " entries.";
}

}  // namespace

std::vector<std::string> list(const PronunciationStore& store) {
    const PronunciationList loaded = store.load();
    std::vector<std::string> lines;
    for (const auto& entry : loaded.entries()) lines.push_back(pair(entry));
    return lines;
}

Report set(std::string_view written, std::string_view sayAs, const PronunciationStore& store, Date at) {
    auto update = store.update([&](PronunciationList& list) { return list.set(written, sayAs, at); });
    // Counted on the list after the change, so a first entry just added reports 1 entry.
    const std::string count = countLine(update.list.entries().size());
    Report report;
    std::visit(Overloaded{
                   [&](const PronunciationList::Added& added) {
                       report.output = {"Added: " + pair(added.entry) + ".", count};
                   },
                   [&](const PronunciationList::Changed& changed) {
                       report.output = {"Changed: " + pair(changed.entry) + " (was " + changed.previous + ").", count};
                   },
                   [&](const PronunciationList::Unchanged& unchanged) {
                       // An entry that is already there is mentioned among the errors, but
                       // exitCode is left at its default, unlike the refusals below, which set it
                       // to 1.
                       report.output = {count};
                       report.errors = {"Already listed: " + pair(unchanged.entry) + "."};
                   },
                   [&](const PronunciationList::Empty&) {
                       report = Report{{count}, {"Give the word as written and how to say it."}, 1};
                   },
                   [&](const PronunciationList::TooLong&) {
                       report = Report{{count}, {"Not added: longer than 100 characters."}, 1};
                   },
                   [&](const PronunciationList::Full&) {
                       report = Report{{count}, {"Not added: the pronunciation list is full (1000 entries)."}, 1};
                   },
               },
               update.result);
    return report;
}

Report remove(const std::vector<std::string>& written, const PronunciationStore& store) {
    // All forms go through one update, so they share one lock and at most one write. Exactly one
    // result is pushed per form, in order, which lets result[i] be matched with written[i] below.
    auto update = store.update([&](PronunciationList& list) {
        std::vector<std::optional<Pronunciation>> removed;
        for (const auto& form : written) removed.push_back(list.remove(form));
        return removed;
    });
    Report report;
    std::string removed;
    for (const auto& entry : update.result) {
        if (!entry) continue;
        // The separator is added only once something is there: removing a and b gives "Removed: a,
        // b.".
        removed += (removed.empty() ? "" : ", ") + entry->written;
    }
    if (!removed.empty()) report.output.push_back("Removed: " + removed + ".");
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (update.result[i]) continue;
        // Shows the form as cleaning leaves it, or the text as given when cleaning yields nothing.
        // One missing form sets exit code 1 even if others were removed.
        report.errors.push_back("Not in the pronunciation list: " +
                                shownInput(WordList::cleaned(written[i]).value_or(written[i])));
        report.exitCode = 1;
    }
    report.output.push_back(countLine(update.list.entries().size()));
    return report;
}

}  // namespace auren::PronunciationCommand
