#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Finishing/Summary/SpeakerLabelState.hpp"

namespace auren {

// murmel session list [--directory <path>] [--interrupted] [--json]
//
// Every session folder under the sessions folder, newest first, as the
// catalog reads it (no row cache): a table of ID, STATE, SAVED, SIZE,
// SPEAKERS and NAME (the catalog reading only what the table shows), or the
// whole rows as one JSON array. Then, on standard error,
// one note for each session whose manifest cannot be read at all (its
// permissions, an input/output error; STATE "unreadable" in the table,
// "damaged" in JSON) with the cause, and one for each listed session whose
// event journal has lines it could not read. Changes nothing on disk; a
// damaged session is listed like any other.
class SessionList final : public Command {
public:
    static constexpr const char* name = "list";
    static constexpr const char* abstract =
        "List sessions, newest first, with their state, saved audio, size, and speaker labels.";

    static std::string discussion();

    // One listing of a sessions folder, as the command makes it.
    struct Request {
        std::filesystem::path root;
        bool interrupted = false;  // only sessions whose recorder stopped unexpectedly
        bool json = false;
        Date now{};
    };
    // What a listing prints: standard output's text (the table's lines, the
    // empty-list line or the JSON document, each line with its line feed)
    // and the notes for standard error, without line feeds. A JSON
    // encoding failure is thrown before anything is made.
    struct Printout {
        std::string output;
        std::vector<std::string> notes;
    };
    // Its reads go through `env`.
    static Printout listing(const Request& request, const SystemEnv& env);

    // The journals of a listing are read on at most `journalThreads`
    // threads, its rows on at most `rowThreads` (more start more work in the
    // kernel than they spare on a busy machine), each thread taking at least
    // `journalsPerThread` sessions.
    static constexpr std::size_t journalThreads = 8;
    static constexpr std::size_t rowThreads = 4;
    static constexpr std::size_t journalsPerThread = 16;

    // The cells of a session's row: ID, STATE, SAVED, SIZE, SPEAKERS, NAME.
    static std::vector<std::string> row(const SessionSummary& session);

    // A byte count in decimal units, the way the SIZE column shows it: "999
    // B", "1.0 KB", "9.9 KB", "10 KB", "999 KB", "1.0 MB" ... up to TB; a
    // negative count counts as 0. The same in every locale.
    static std::string size(std::int64_t bytes);

    // The SPEAKERS column's word for a speaker state ("labelling" while
    // running, "not labelled" for notLabelled, else the state's raw value).
    static std::string_view speakerWord(SpeakerLabelState state);

    // The SPEAKERS column's word for a session: its state's word, but "no
    // words" for a labelling that found nothing said to label.
    static std::string_view speakerWord(const SessionSummary& session);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    std::optional<std::string> directory_;
    bool interrupted_ = false;
    bool json_ = false;
};

}  // namespace auren
