/*
 * Runs the readers of a session's summary.json against files that are absent, usable, damaged,
 * foreign, too new or unreadable, and checks what each reader returns, throws and logs. read
 * throws, readChecked hands back a record and a problem without logging, and readIfUsable and
 * readForSchedule log a refusal and return no record. One table drives the four of them over the
 * same folder, so a new kind of damage is a new row. The clock is passed in, and a session ID is
 * given separately from the folder, whose name plays no part.
 */
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileHooks.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/FileHooksEnv.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingSummaryStoreTests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::TemporaryFolder;

const Date now = dateFromUnixSeconds(1'750'000'000);
const std::string sessionID = "4A0D2F6E-1C3B-4E5D-9A7F-0B1C2D3E4F50";

// createdAt is a whole second, 10'000 seconds before now, because the stored form keeps no
// fraction and the record must come back equal after being written and read.
MeetingSummaryRecord usable() {
    return MeetingSummaryRecord::made({.sessionID = sessionID,
                                       .transcriptID = "R1",
                                       .title = "Budget review",
                                       .summary = "We agreed on the numbers.",
                                       .points = {"Hire Zoë"},
                                       .actions = {},
                                       .model = "llama",
                                       .createdAt = dateFromUnixSeconds(1'749'990'000)});
}

nlohmann::json usableJSON() { return nlohmann::json(usable()); }

// `text` padded with trailing spaces (still the same JSON) to `size` bytes.
std::string paddedTo(std::string text, std::size_t size) {
    // resize would also cut a longer text, so the size has to be at least the length of the JSON.
    text.resize(size, ' ');
    return text;
}

// What a session folder holds: each entry's name and, for a regular file, its bytes.
std::vector<std::string> contents(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& name : testsupport::namesIn(folder)) {
        const fs::path entry = folder / name;
        // symlink_status looks at the entry itself. A link is listed by its name alone and its
        // target is not read, so replacing a link with a copy of the file would show as a change.
        const bool regular = fs::is_regular_file(fs::symlink_status(entry));
        out.push_back(name + (regular ? "=" + testsupport::readFile(entry) : ""));
    }
    return out;
}

TEST(MeetingSummaryStore, ReadersTellTheCasesApart) {
    // The defaults suit the common refusal: kind invalidInput, no problem text, not newer. The
    // newer version and the failed read override them, as those are the two cases where
    // readChecked explains itself; for the other refusals it gives neither a record nor a problem.
    struct Case {
        const char* name;
        std::function<void(const fs::path& session, const fs::path& outside)> prepare;
        std::optional<std::string> refusal;  // what `read` throws; none when it reads
        AurenError::Kind kind = AurenError::Kind::invalidInput;
        std::optional<std::string> problem{};  // what readChecked shows
        bool newer = false;
        std::function<void(AtomicFile::Hooks&)> hooks{};
    };
    // Returns the preparing step instead of writing at once, because the session folder does not
    // exist until the loop makes it. The text is captured by value, since the argument is gone by
    // the time the step runs.
    const auto write = [](const std::string& text) {
        return [text](const fs::path& session, const fs::path&) {
            testsupport::writeFile(SessionPaths::summary(session), text);
        };
    };
    // Edits the JSON of a usable record, so a row has one defect and the message can be traced to
    // it. Changing createdAt this way leaves the good createdAtMilliseconds in place, and the
    // record is still refused for its time.
    const auto writeChanged = [&](const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json value = usableJSON();
        change(value);
        return write(value.dump(2));
    };
    const std::string text = AurenJSON::encode(usable(), true);
    // The size limit is inclusive: 1'048'576 bytes are read and 1'048'577 are refused, although
    // the padding leaves the JSON valid. An unsupported version has two outcomes: 2 counts as
    // newer and is unavailable, 0 is invalid input.
    const std::vector<Case> cases{
        {"no file", [](const auto&, const auto&) {}, std::nullopt},
        {"a usable record", write(text), std::nullopt},
        {"a symbolic link",
         [&](const fs::path& session, const fs::path& outside) {
             // The target is a complete usable record, so the link itself is the one reason left
             // to refuse it.
             testsupport::writeFile(outside / "summary.json", text);
             fs::create_symlink(outside / "summary.json", SessionPaths::summary(session));
         },
         "summary.json is a symbolic link; Murmel reads only regular files."},
        {"a folder", [](const fs::path& session, const auto&) { fs::create_directory(SessionPaths::summary(session)); },
         "summary.json is not a regular file."},
        {"exactly 1 MiB", write(paddedTo(text, 1'048'576)), std::nullopt},
        {"one byte more", write(paddedTo(text, 1'048'577)), "summary.json is larger than Murmel expects."},
        {"schema 2", writeChanged([](auto& j) { j["schemaVersion"] = 2; }),
         "summary.json was written by a newer version of Murmel; update Murmel to read it.",
         AurenError::Kind::unavailable, "summary.json was written by a newer version of Murmel.", true},
        {"schema 0", writeChanged([](auto& j) { j["schemaVersion"] = 0; }),
         "summary.json has an unsupported schema version 0."},
        {"bad JSON", write("{\"schemaVersion\": 1, \"title\": "),
         "summary.json is damaged or was not written by Murmel."},
        {"no model", writeChanged([](auto& j) { j.erase("model"); }),
         "summary.json is damaged or was not written by Murmel."},
        {"a null createdAt", writeChanged([](auto& j) { j["createdAt"] = nullptr; }),
         "summary.json is damaged or was not written by Murmel."},
        {"another session's record", writeChanged([](auto& j) { j["sessionID"] = "OTHER"; }),
         "summary.json belongs to another session."},
        {"a failed test", writeChanged([](auto& j) { j["title"] = "   "; }), "summary.json is damaged: the title."},
        {"made too far ahead", writeChanged([](auto& j) { j["createdAt"] = ISO8601::format(now + 25h); }),
         "summary.json is damaged: the time it was made."},
        {"a read failing with EIO", write(text), "Cannot read summary.json: Input/output error.",
         AurenError::Kind::io, "summary.json cannot be read: Cannot read summary.json: Input/output error.", false,
         [](AtomicFile::Hooks& hooks) {
             // The file on disk is good; the hook makes the call named "read summary.json" fail
             // with EIO and returns 0 for other calls. Renaming that call in the file code would
             // leave this case without its failure.
             hooks.failCall = [](const std::string& call) { return call == "read summary.json" ? EIO : 0; };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        const fs::path session = root / "session.auren";
        const fs::path outside = root / "elsewhere";
        fs::create_directories(session);
        fs::create_directories(outside);
        c.prepare(session, outside);
        const auto before = contents(session);
        // Taken without following links. It separates the two cases that do not throw: a missing
        // file gives no record, a present one gives usable().
        const bool present = fs::exists(fs::symlink_status(SessionPaths::summary(session)));

        AtomicFile::Hooks hooks;
        if (c.hooks) c.hooks(hooks);
        const SystemEnv env = testsupport::envWithHooks(hooks);
        // Starts before the first reader runs, so that a line logged by read or readChecked would
        // be caught.
        const LogCapture capture;

        const auto refusal = testsupport::errorOf([&] { MeetingSummaryStore::read(session, sessionID, now, env); });
        // ASSERT and not EXPECT, because the code below dereferences c.refusal whenever an error
        // was thrown.
        ASSERT_EQ(refusal.has_value(), c.refusal.has_value()) << (refusal ? refusal->what() : "read");
        const std::optional<MeetingSummaryRecord> expected =
            c.refusal || !present ? std::nullopt : std::optional(usable());
        if (refusal) {
            EXPECT_EQ(refusal->what(), *c.refusal);
            EXPECT_EQ(refusal->kind(), c.kind);
        } else {
            EXPECT_EQ(MeetingSummaryStore::read(session, sessionID, now, env), expected);
        }
        const MeetingSummaryStore::Checked checked{expected, c.problem};
        EXPECT_EQ(MeetingSummaryStore::readChecked(session, sessionID, now, env), checked);
        // This has to come before the next two readers, which do log; afterwards their lines could
        // not be told from these.
        EXPECT_TRUE(capture.lines().empty()) << "read and readChecked log nothing";

        EXPECT_EQ(MeetingSummaryStore::readIfUsable(session, sessionID, now, env), expected);
        const MeetingSummaryStore::ForSchedule scheduled{expected, c.newer};
        EXPECT_EQ(MeetingSummaryStore::readForSchedule(session, sessionID, now, env), scheduled);
        if (c.refusal) {
            const std::string line = "Session " + sessionID + ": summary.json unusable: " + *c.refusal;
            // The capture is still the same one and was empty a moment ago, so two lines mean one
            // from each logging reader.
            ASSERT_EQ(capture.lines().size(), 2u) << "one line for each of readIfUsable and readForSchedule";
            for (const auto& logged : capture.lines()) {
                EXPECT_EQ(logged.category, "postprocess");
                EXPECT_EQ(logged.level, LogLevel::error);
                // The reason is marked private in the format while the session ID and file name
                // are public. The capture still holds the full text in message, which is why the
                // reason can be compared below.
                EXPECT_EQ(logged.format, "Session %{public}s: %{public}s unusable: %{private}s");
                EXPECT_EQ(logged.message, line);
            }
        } else {
            EXPECT_TRUE(capture.lines().empty());
        }
        EXPECT_EQ(contents(session), before) << "no reader changes the folder";
    }
}

// The same file is usable or damaged depending on the time passed in, so the readers must not ask
// the system for it.
TEST(MeetingSummaryStore, TheCallersClockJudgesTheTime) {
    TemporaryFolder root;
    // 730 days after now. A record made 23 hours later is within the day allowed from this clock,
    // but 730 days and 23 hours ahead when judged by now.
    const Date clock = now + 2 * 365 * 24h;
    MeetingSummaryRecord record = usable();
    record.createdAt = clock + 23h;
    // Brings the milliseconds in line with the new createdAt before writing.
    record = MeetingSummaryRecord::made(record);
    AtomicFile::writeJSON(record, SessionPaths::summary(root.path()), 0600, testsupport::testEnv());
    EXPECT_EQ(MeetingSummaryStore::read(root.path(), sessionID, clock, testsupport::testEnv()), record) << "23 hours ahead of the clock";
    EXPECT_EQ(testsupport::errorOf([&] { MeetingSummaryStore::read(root.path(), sessionID, now, testsupport::testEnv()); })->what(),
              std::string("summary.json is damaged: the time it was made."))
        << "but not of a clock two years behind it";
}

// current() compares the record's transcriptID with the one given and returns the record when they
// match. A missing record or a missing ID gives nothing, so a summary of an older transcript is
// not taken for the current one.
TEST(MeetingSummaryStore, CurrentWantsTheSameTranscript) {
    const MeetingSummaryRecord record = usable();
    EXPECT_EQ(MeetingSummaryStore::current(record, std::string("R1")), record);
    EXPECT_FALSE(MeetingSummaryStore::current(record, std::string("R2")));
    EXPECT_FALSE(MeetingSummaryStore::current(record, std::nullopt));
    EXPECT_FALSE(MeetingSummaryStore::current(std::nullopt, std::string("R1")));
}

}  // namespace MeetingSummaryStoreTests
}  // namespace auren
