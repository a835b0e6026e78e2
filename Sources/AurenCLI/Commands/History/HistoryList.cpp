/*
 * Prints the kept dictations, newest first, for people or as JSON. run loads the history once,
 * reverses and trims the records, and sends them to the table or the JSON writer; the notes come
 * last and go to the error stream, so they do not mix with the JSON. The text helpers are static
 * and hold no state, and the rerun command uses some of them for its own output.
 */
#include "AurenCLI/Commands/History/HistoryList.hpp"

#include <CLI/CLI.hpp>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "AurenCore/Dates/DateFormatting.hpp"
#include "AurenCLI/Commands/History/History.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/OneLineName.hpp"
#include "AurenCLI/Console/TextTable.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/Text/Graphemes.hpp"

namespace auren {

void HistoryList::configure(CLI::App& app) {
    app.add_flag("--json", json_, "Print the dictations as JSON.");
    app.add_option_function<std::int64_t>(
           "--limit", [this](const std::int64_t& value) { limit_ = value; }, "Show at most this many dictations.")
        ->type_name("<n>");
}

void HistoryList::validate() {
    if (limit_ && *limit_ < 1) throw ValidationError("--limit must be at least 1.");
}

std::string HistoryList::oneLine(std::string_view text) { return oneLineName(text); }

// The count is taken after the text is put on one line. With limit 5, "abcdef" becomes "abcd…",
// five characters in all, while "abcde" stays whole.
std::string HistoryList::preview(std::string_view text, std::size_t limit) {
    const std::string line = oneLine(text);
    if (Graphemes::count(line) <= limit) return line;
    // Without this check limit - 1 would wrap around to a huge unsigned value.
    if (limit == 0) return "";
    return Graphemes::prefix(line, limit - 1) + "\u2026";
}

std::string HistoryList::dateText(Date date) {
    const icu::Locale posix("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd HH:mm"), posix, status);
    // The process's zone (TZ, else the system's); an unknown one is UTC.
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), posix, status);
    // Both the formatter and the calendar report into status. On failure the unique_ptr still owns
    // the calendar and frees it.
    if (U_FAILURE(status)) return "";
    // The formatter takes ownership here, and with the calendar the time zone it was built with.
    format.adoptCalendar(calendar.release());
    return DateFormatting::formatted(format, date);
}

std::vector<std::string> HistoryList::table(const std::vector<DictationRecord>& records) {
    if (records.empty()) return {"No dictations in the history."};
    std::vector<std::vector<std::string>> rows;
    rows.reserve(records.size());
    for (const auto& record : records) {
        // A record without an app shows a dash, and app names are put on one line so that a line
        // break in one cannot split a row.
        rows.push_back({dateText(record.date), record.app ? oneLine(*record.app) : "\u2014",
                        std::string(rawValue(record.outcome.kind)), record.language, preview(record.text, 60)});
    }
    using Alignment = TextTable::Alignment;
    return TextTable::render(std::vector<std::string>{"DATE", "APP", "RESULT", "LANGUAGE", "TEXT"}, rows,
                             {Alignment::left, Alignment::left, Alignment::left, Alignment::left, Alignment::left});
}

std::vector<std::string> HistoryList::notes(const DictationHistoryStore::Contents& contents) {
    std::vector<std::string> lines;
    if (contents.newerLines == 1) {
        lines.emplace_back("Note: 1 dictation was recorded by a newer Murmel and is not shown.");
    } else if (contents.newerLines > 1) {
        lines.push_back("Note: " + std::to_string(contents.newerLines) +
                        " dictations were recorded by a newer Murmel and are not shown.");
    }
    if (contents.skippedLines == 1) {
        lines.emplace_back("Note: 1 unreadable line was skipped.");
    } else if (contents.skippedLines > 1) {
        lines.push_back("Note: " + std::to_string(contents.skippedLines) + " unreadable lines were skipped.");
    }
    return lines;
}

void HistoryList::run() {
    const DictationHistoryStore::Contents contents = History::store(env_).load();
    std::vector<DictationRecord> records(contents.records.rbegin(), contents.records.rend());
    // The cut follows the reversal, so the limit keeps the newest: of 5 records with --limit 2,
    // the last 2 in the file remain. The cast relies on validate having refused limits below 1.
    if (limit_ && static_cast<std::uint64_t>(*limit_) < records.size()) {
        records.resize(static_cast<std::size_t>(*limit_));
    }
    if (json_) {
        Console::json(nlohmann::json(records));
    } else {
        for (const auto& line : table(records)) Console::out(line);
    }
    for (const auto& note : notes(contents)) Console::err(note);
}

}  // namespace auren
