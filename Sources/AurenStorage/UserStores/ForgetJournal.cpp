/*
 * Splits journal bytes into complete versioned lines and derives from them the readable records,
 * the open requests and a shortened journal. Both reading and compaction go through one line
 * parser, so they agree on what is noise and what is unreadable. The functions work on memory only
 * and keep no state between calls.
 */
#include "AurenStorage/UserStores/ForgetJournal.hpp"

#include <optional>
#include <set>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Files/JournalLines.hpp"

namespace auren::ForgetJournal {

namespace {

// A line with an integer version of 1 or more, and its record when this
// build can read it.
struct VersionedLine {
    std::string bytes;
    std::optional<ForgetRecord> record;
};

// The lines that carry a version of 1 or more; noise is left out.
std::vector<VersionedLine> versionedLines(std::string_view bytes, bool* tornTail) {
    std::vector<VersionedLine> lines;
    const bool torn = JournalLines::forEachLine(bytes, [&](std::string_view line) {
        // An empty line carries no version: passed over without a decode.
        if (line.empty()) return;
        const auto document = AurenJSON::orNothing([&] { return AurenJSON::parse(line); });
        if (!document) return;
        const auto version = SchemaVersion::versionOf(*document);
        if (!version || *version < 1) return;
        VersionedLine versioned{std::string(line), std::nullopt};
        if (*version == ForgetRecord::currentSchemaVersion) {
            // A failed decode leaves the record empty, just as a version above 1 does, so callers
            // treat both as unreadable but still hold the bytes.
            versioned.record = AurenJSON::orNothing([&] { return JSONReader(*document).decode<ForgetRecord>(); });
        }
        lines.push_back(std::move(versioned));
    });
    if (tornTail) *tornTail = torn;
    return lines;
}

bool isPendingRequest(const ForgetRecord& record) { return record.state == ForgetRecord::pending && record.kind; }

}  // namespace

Reading read(std::string_view bytes) {
    Reading reading;
    for (auto& line : versionedLines(bytes, &reading.tornTail)) {
        if (line.record) {
            reading.records.push_back(std::move(*line.record));
        } else {
            reading.unreadable = true;
        }
    }
    return reading;
}

std::vector<ForgetRecord> pendingRequests(const std::vector<ForgetRecord>& records) {
    // Done ids are gathered in a pass of their own, so a "done" line cancels its request wherever
    // it stands in the journal.
    std::set<std::string> done;
    for (const auto& record : records) {
        if (record.state == ForgetRecord::done) done.insert(record.id);
    }
    std::set<std::string> taken;
    std::vector<ForgetRecord> pending;
    for (const auto& record : records) {
        if (!isPendingRequest(record) || done.contains(record.id)) continue;
        if (taken.insert(record.id).second) pending.push_back(record);
    }
    return pending;
}

// Works in two passes, because whether a line may go depends on lines after it. With pending a,
// stored a, done a and pending b, all readable, only pending b is left.
std::string compacted(std::string_view bytes) {
    const auto lines = versionedLines(bytes, nullptr);

    std::set<std::string> pendingIDs;
    std::set<std::string> doneIDs;
    bool allReadable = true;
    for (const auto& line : lines) {
        if (!line.record) {
            allReadable = false;
            continue;
        }
        if (isPendingRequest(*line.record)) pendingIDs.insert(line.record->id);
        if (line.record->state == ForgetRecord::done) doneIDs.insert(line.record->id);
    }

    std::set<std::string> written;
    std::string result;
    const auto keep = [&](std::string_view line, const std::optional<std::string>& key) {
        // A line without a key skips the duplicate check and is always written.
        if (key && !written.insert(*key).second) return;
        result.append(line);
        result.push_back('\n');
    };
    for (const auto& line : lines) {
        if (!line.record) {
            keep(line.bytes, std::nullopt);
            continue;
        }
        const ForgetRecord& record = *line.record;
        if (record.state == ForgetRecord::done) {
            // While some line is unreadable, it might be this request's "pending" line, so the
            // "done" line stays as proof that the request is finished. If the "pending" line is
            // readable, both go in the same rewrite.
            if (allReadable || pendingIDs.contains(record.id)) continue;
            keep(line.bytes, "done:" + record.id);
        } else if (isPendingRequest(record)) {
            if (doneIDs.contains(record.id)) continue;
            keep(line.bytes, record.id);
        } else if (record.state == ForgetRecord::stored || record.state == ForgetRecord::cleaned) {
            if (doneIDs.contains(record.id)) continue;
            // A step line with neither a "pending" nor a "done" line is dropped only when no
            // unreadable line could hold its request.
            if (!pendingIDs.contains(record.id) && allReadable) continue;
            keep(line.bytes, record.state + ":" + record.id);
        } else {
            // Unknown states, and "pending" lines without a kind, are kept, repeats included.
            keep(line.bytes, std::nullopt);
        }
    }
    return result;
}

}  // namespace auren::ForgetJournal
