/*
 * Lists the sessions of one folder as a table or JSON, with notes about those that cannot be read
 * fully. listing gathers the rows, filters them, finds out why manifests are unreadable and counts
 * bad journal lines, all before run prints anything. The causes and the counts are vectors that
 * share their index with the sessions, so the sessions must not be filtered or sorted once the
 * first of them is built.
 */
#include "AurenCLI/Commands/Session/SessionList.hpp"

#include <fcntl.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <chrono>

#include "AurenCLI/Commands/Record/RecordStatus.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/OneLineName.hpp"
#include "AurenCLI/Console/TextTable.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/SideBySide.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/PostProcessing/PostProcessingMessages.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp"
#include "AurenStorage/Files/SessionFolderOpener.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

// Why the manifest of a damaged row could not be read at all (a failed open
// or read, the folder's or the file's permissions above all); nothing for a
// manifest that reads but is damaged, and for every other row.
std::optional<std::string> listingUnreadableCause(const SessionSummary& session) {
    if (session.state != SessionState::damaged || session.manifestStatus == "damaged") return std::nullopt;
    // The manifest is read again just for its error; the result is dropped. Only an I/O or
    // permission error yields a cause. Another failure, or a read that now succeeds, gives none,
    // and the row keeps the state "damaged".
    try {
        (void)SessionArchive::readManifest(session.directory, SystemEnv::host());
    } catch (const AurenError& error) {
        if (error.kind() == AurenError::Kind::io || error.kind() == AurenError::Kind::permissionDenied) {
            return std::string(error.what());
        }
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

std::string SessionList::discussion() {
    return "STATE is recording, processing, interrupted (the recorder stopped unexpectedly; recover it with murmel "
           "session recover), complete, audioOnly, transcriptionIncomplete, incomplete, failed, recovered, damaged "
           "(the manifest is damaged), or unreadable (the manifest cannot be opened or read, for example for its "
           "permissions; a note says why, and --json lists it as damaged). SAVED is the longest track's saved audio "
           "(h:mm:ss), or deleted once its audio was deleted. SPEAKERS is none, labelling, labelled, not labelled, no words (nothing was said to label), "
           "failed, interrupted, or unreadable (the speaker files are damaged or were written by a newer version of "
           "Murmel; --json gives the reason).";
}

// Uses steps of 1000 and one decimal below 9.95: 1,500 bytes give "1.5 KB", and 9,960 give "10 KB"
// instead of "10.0 KB". A negative count is shown as "0 B".
std::string SessionList::size(std::int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes < 1000) return std::to_string(bytes) + " B";
    static constexpr std::array<const char*, 4> units{"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // The limit is 999.5 because a larger value would round to 1000 of the smaller unit: 999,600
    // bytes become "1.0 MB", not "1000 KB". The last unit has no successor, so 5,000 TB stay "5000
    // TB".
    while (value >= 999.5 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
    }
    // A full stop whatever locale the process has taken.
    return NumberText::fixed(value, value < 9.95 ? 1 : 0) + " " + units[unit];
}

std::string_view SessionList::speakerWord(SpeakerLabelState state) {
    switch (state) {
        case SpeakerLabelState::running:
            return "labelling";
        case SpeakerLabelState::notLabelled:
            return "not labelled";
        // The other states are shown by their raw value, so a state added to the enum shows up
        // here under its raw name unless it gets its own case.
        default:
            return rawValue(state);
    }
}

std::string_view SessionList::speakerWord(const SessionSummary& session) {
    // A run without turns labelled nobody: the meeting has no words.
    if (session.speakerState == SpeakerLabelState::labelled && session.labelMessage &&
        session.labelMessage->find(noWordsToLabelMessage) != std::string::npos) {
        return "no words";
    }
    return speakerWord(session.speakerState);
}

// The order of the cells must match the header and the alignments in listing, which also
// overwrites cell 1, the state.
std::vector<std::string> SessionList::row(const SessionSummary& session) {
    // Audio that was deleted is no longer saved, whatever the manifest kept.
    return {session.id,
            std::string(rawValue(session.state)),
            session.audioDeleted ? std::string("deleted") : RecordStatus::clock(session.savedSeconds),
            size(session.bytes),
            std::string(speakerWord(session)),
            oneLineName(session.name)};
}

SessionList::Printout SessionList::listing(const Request& request, const SystemEnv& env) {
    // A table shows only some of a row's fields; JSON shows them all. The
    // rows are read side by side as the journals are.
    SessionCatalog::ListRequest catalog{.root = request.root, .now = request.now, .env = env};
    catalog.detail = request.json ? SessionCatalog::RowDetail::whole : SessionCatalog::RowDetail::table;
    catalog.threads = rowThreads;
    catalog.rowsPerThread = journalsPerThread;
    std::vector<SessionSummary> sessions = SessionCatalog::list(catalog);
    if (request.interrupted) {
        // Filtering comes before the vectors below are sized. It also removes damaged rows, so
        // with --interrupted no manifest is read a second time for its error.
        std::erase_if(sessions,
                      [](const SessionSummary& session) { return session.state != SessionState::interrupted; });
    }
    std::vector<std::optional<std::string>> unreadableCauses;
    unreadableCauses.reserve(sessions.size());
    for (const SessionSummary& session : sessions) unreadableCauses.push_back(listingUnreadableCause(session));

    Printout printout;
    // JSON is tested before emptiness, so a program reading an empty listing gets an empty array
    // and not the sentence meant for people.
    if (request.json) {
        printout.output = AurenJSON::encode(nlohmann::json(sessions), true) + "\n";
    } else if (sessions.empty()) {
        printout.output = request.interrupted ? "No interrupted sessions.\n" : "No sessions yet.\n";
    } else {
        std::vector<std::vector<std::string>> rows;
        rows.reserve(sessions.size());
        for (std::size_t index = 0; index < sessions.size(); ++index) {
            rows.push_back(row(sessions[index]));
            // Only the table shows this word. The session itself keeps its damaged state, which is
            // what the JSON prints.
            if (unreadableCauses[index]) rows.back()[1] = "unreadable";
        }
        using TextTable::Alignment;
        const std::vector<std::string> header{"ID", "STATE", "SAVED", "SIZE", "SPEAKERS", "NAME"};
        for (const std::string& line :
             TextTable::render(header, rows,
                               {Alignment::left, Alignment::left, Alignment::right, Alignment::right, Alignment::left,
                                Alignment::left})) {
            printout.output += line;
            printout.output += '\n';
        }
    }

    // The journals are read side by side, a run of sessions to each thread,
    // each in its folder opened through the sessions folder; the notes keep
    // the listing's order.
    std::vector<std::int64_t> unreadable(sessions.size(), 0);
    // The integer division gives 0 when there are fewer sessions than journalsPerThread, and the
    // clamp raises that to 1, which also keeps the divisions by threads below valid. The upper
    // bound is journalThreads, however many cores there are.
    const std::size_t threads = std::clamp<std::size_t>(
        std::min(usableCores(), sessions.size() / journalsPerThread), 1, journalThreads);
    // If the sessions folder cannot be opened, the threads open each session by its path instead.
    // The descriptor is lent to the openers, so it has to stay open until they are done.
    const UniqueFD root(::open(request.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    runSideBySide(threads, [&](std::size_t part) {
        // Each part makes its own opener, so the threads share none.
        std::optional<SessionFolderOpener> opener;
        if (root) opener.emplace(request.root, root.get(), env);
        // The bounds split the sessions without gap or overlap: 10 sessions on 3 threads give 0 to
        // 2, 3 to 5 and 6 to 9. Each index belongs to one part, so the threads write to different
        // elements of unreadable and need no lock.
        for (std::size_t index = sessions.size() * part / threads; index < sessions.size() * (part + 1) / threads;
             ++index) {
            if (sessions[index].state == SessionState::damaged) continue;
            const std::filesystem::path& directory = sessions[index].directory;
            const std::optional<UniqueFD> folder = opener ? opener->open(directory.filename().string(), directory)
                                                          : SessionFolderOpener::openByPath(directory, env);
            // A journal that cannot be read says nothing here.
            if (!folder) continue;
            // A failure leaves the count at 0 and stays inside the thread's function, so one bad
            // journal does not stop the listing.
            try {
                unreadable[index] = SessionArchive::countUnreadableLines(folder->get(), env);
            } catch (...) {
            }
        }
    });
    // The reasons for unreadable manifests come first, then the journal notes, each group in the
    // listing's order. Damaged sessions were skipped above, so their journal count is still 0.
    for (std::size_t index = 0; index < sessions.size(); ++index) {
        if (unreadableCauses[index]) {
            printout.notes.push_back(sessions[index].id + ": the session cannot be read: " + *unreadableCauses[index]);
        }
    }
    for (std::size_t index = 0; index < sessions.size(); ++index) {
        if (const auto note = SessionRecoveryCommand::journalNote(unreadable[index])) {
            printout.notes.push_back(sessions[index].id + ": " + *note);
        }
    }
    return printout;
}

void SessionList::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    // The callback fills the optional only when the option is given; run takes an empty one to
    // mean the default sessions folder.
    app.add_option_function<std::string>(
           "--directory", [this](const std::string& value) { directory_ = value; },
           "Session folder (default: AUREN_DATA_DIR or ~/.local/share/Auren/Sessions).")
        ->type_name("<path>");
    app.add_flag("--interrupted", interrupted_, "Only sessions whose recorder stopped unexpectedly.");
    app.add_flag("--json", json_, "Print the sessions as JSON.");
}

void SessionList::validate() {
    if (directory_) requireUTF8Path(*directory_, "--directory");
}

void SessionList::run() {
    Request request;
    request.root = directory_ ? commandPath(*directory_) : AurenPaths::sessions();
    request.interrupted = interrupted_;
    request.json = json_;
    // The time is taken once, so the whole listing is judged against the same moment.
    request.now = SystemEnv::host().wallNow();
    const Printout printout = listing(request, SystemEnv::host());
    // The notes go to standard error, so piped JSON stays parseable. An exception from listing
    // leaves before this line, so no partial table is printed.
    Console::write(printout.output, Console::Stream::output);
    for (const std::string& note : printout.notes) Console::err(note);
}

}  // namespace auren
