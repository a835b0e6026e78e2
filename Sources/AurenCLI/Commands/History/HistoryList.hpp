#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"

namespace auren {

// murmel history list [--json] [--limit <n>]
//
// The kept dictations newest first (the reverse of the file's order, not
// sorted by date) as a table or as one JSON array of the records as stored,
// followed on standard error by notes on the lines of a newer Murmel and the
// unreadable lines of the whole file. Reads without the history's lock and
// writes nothing.
class HistoryList final : public Command {
public:
    static constexpr const char* name = "list";
    static constexpr const char* abstract = "List dictations, newest first.";

    explicit HistoryList(const SystemEnv& env) : env_(env) {}

    void configure(CLI::App& app) override;
    // "--limit must be at least 1." for a limit below 1.
    void validate() override;
    void run() override;

    // The text on one line: cut at every line break and tab, empty pieces
    // dropped, the rest joined with one space; other spaces stay as they are.
    static std::string oneLine(std::string_view text);
    // oneLine, cut to `limit` user-perceived characters: a longer text keeps
    // its first limit - 1 characters and ends with "…".
    static std::string preview(std::string_view text, std::size_t limit);
    // A dictation's date for people: "yyyy-MM-dd HH:mm" in the local time zone.
    static std::string dateText(Date date);

    // The text listing of the records (in the order given): the table, or
    // "No dictations in the history." when there are none.
    static std::vector<std::string> table(const std::vector<DictationRecord>& records);
    // The notes on what the listing leaves out, in print order.
    static std::vector<std::string> notes(const DictationHistoryStore::Contents& contents);

private:
    std::reference_wrapper<const SystemEnv> env_;
    bool json_ = false;
    std::optional<std::int64_t> limit_;
};

}  // namespace auren
