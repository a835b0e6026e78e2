/*
 * Prints the sessions that the catalog finds under one root, as text lines or as JSON. run builds
 * one list of entries first, adding the phase and elapsed time from a session's status file only
 * while a recorder is at work on it, and both output forms read from that list.
 */
#include "AurenCLI/Commands/Record/RecordStatus.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Console/ClockText.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalog.hpp"

namespace auren {

using nlohmann::json;

// A field added to Entry reaches the JSON output only once it is named here too.
constexpr auto recordStatusEntryWrittenFields =
    AUREN_JSON_FIELDS(RecordStatus::Entry, id, status, name, chunks, phase, elapsedSeconds);

void to_json(json& j, const RecordStatus::Entry& value) {
    JSONFields::encode(j, value, recordStatusEntryWrittenFields);
}

void RecordStatus::configure(CLI::App& app) {
    app.add_option_function<std::string>(
           "--directory", [this](const std::string& value) { directory_ = value; }, "Session output root.")
        ->type_name("<directory>");
    app.add_flag("--json", json_, "Print the sessions as JSON.");
}

// The 1 asks for hours without padding: 3725 seconds read "1:02:05".
std::string RecordStatus::clock(double seconds) { return clockText(seconds, 1); }

void RecordStatus::validate() {
    if (directory_) requireUTF8Path(*directory_, "--directory");
}

void RecordStatus::run() {
    const std::filesystem::path root = directory_ ? commandPath(*directory_) : AurenPaths::sessions();
    // Taken once, before the listing, so that the sessions are all judged against the same moment.
    const auto now = SystemEnv::host().wallNow();
    std::vector<Entry> entries;
    for (const auto& summary : SessionCatalog::list(root, now, SystemEnv::host())) {
        Entry entry{summary.id, std::string(rawValue(summary.state)), summary.name, summary.chunkCount, {}, {}};
        // For any other liveness the status file is not read, so phase and elapsed time stay empty
        // even if an old file still holds them.
        if (summary.liveness == RecorderLiveness::capturing || summary.liveness == RecorderLiveness::processing) {
            // The try sits inside the loop so that one bad status file costs only its own session
            // the live part, and the entry is still listed.
            try {
                if (const auto status = RecorderChannel::readStatus(summary.directory, SystemEnv::host())) {
                    entry.phase = status->phase;
                    entry.elapsedSeconds = status->elapsedSeconds;
                }
            } catch (...) {
                // An unreadable status only drops the live part of the line.
            }
        }
        entries.push_back(std::move(entry));
    }
    // Comes before the empty check so that a script asking for JSON gets an empty array, not the
    // sentence meant for people.
    if (json_) {
        Console::json(entries);
        return;
    }
    if (entries.empty()) {
        Console::out("No sessions yet.");
        return;
    }
    for (const auto& entry : entries) {
        std::string line = entry.id + "\t" + entry.status + "\t" + entry.name + "\t" + std::to_string(entry.chunks) +
                           " saved chunks";
        if (entry.phase) {
            // A phase can come without an elapsed time, which then shows as "0:00:00" here while
            // the JSON leaves it out.
            line += "\tphase=" + std::string(rawValue(*entry.phase)) + " elapsed=" + clock(entry.elapsedSeconds.value_or(0));
        }
        Console::out(line);
    }
}

}  // namespace auren
