/*
 * Builds meeting summary records with fixed values and checks how they are made, judged, compared,
 * stored as JSON and printed. The tests start from usable() or a literal passed through made(),
 * which derives the milliseconds from createdAt, and then change fields directly to reach states
 * that made() would not produce. problem() takes the clock as an argument, so the shared constant
 * now keeps the time limits independent of the day the tests run. The JSON test compares encoded
 * text byte for byte with fixture files and decodes those files again. A change to the stored form
 * therefore has to be made in the fixtures as well.
 */
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace MeetingSummaryRecordTests {

using namespace std::chrono_literals;

const Date now = dateFromUnixSeconds(1'750'000'000);  // 2025-06-15T15:06:40Z

// `count` user-perceived characters, each "e" with a combining acute accent
// (two code points, three bytes), so that a limit counted in bytes or code
// points shows.
std::string accented(std::size_t count) {
    std::string text;
    // The hex escape ends after the second byte, so the loop appends exactly three bytes a round:
    // accented(60) is 180 bytes and 120 code points but 60 characters.
    for (std::size_t i = 0; i < count; ++i) text += "e\xCC\x81";
    return text;
}

MeetingSummaryRecord usable() {
    // Made an hour before now, which lies well inside the range problem() accepts, so a test that
    // changes another field sees that field's defect and not one about the time. The optional
    // fields left out here, such as parts and language, stay absent, and the tests of equality and
    // of the limits rely on that.
    return MeetingSummaryRecord::made({.sessionID = "S1",
                                       .transcriptID = "R1",
                                       .title = "Budget review",
                                       .summary = "We agreed on the numbers.",
                                       .points = {"Hire Zoë"},
                                       .actions = {"Send the invoice"},
                                       .model = "llama",
                                       .createdAt = now - 1h});
}

// usable() made at `createdAt`, with the milliseconds to match.
MeetingSummaryRecord madeAt(Date createdAt) {
    // Setting createdAt alone would keep the milliseconds of now - 1h. The second call of made()
    // derives them again, so that a case about the time is judged on two values that agree.
    MeetingSummaryRecord record = usable();
    record.createdAt = createdAt;
    return MeetingSummaryRecord::made(record);
}

// Returns the file's text as it is, line ends included, since the encoder's output is compared
// with it directly.
std::string fixture(const std::string& name) {
    return testsupport::readFile(std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "Summary" / "records" / name);
}

TEST(MeetingSummaryRecord, MadeRecordsSetTheMillisecondsAndLeaveTheWriterFieldsOut) {
    // The digits below the millisecond make the rounding visible: 123'456'789 ns is 123 ms and a
    // remainder that has to be dropped, which gives 1'749'976'200'123.
    const Date createdAt = dateFromUnixSeconds(1'749'976'200) + 123'456'789ns;
    // The milliseconds, exportsPending and answersRequest are filled in on purpose with values
    // made() must not keep. The 5 is replaced by the count taken from createdAt and the other two
    // come back absent, while namesDigest is passed through, so a caller sets the writer's fields
    // after made() and not before.
    const auto record = MeetingSummaryRecord::made({.sessionID = "S1",
                                                    .createdAt = createdAt,
                                                    .exportsPending = true,
                                                    .createdAtMilliseconds = 5,
                                                    .answersRequest = "Q1",
                                                    .namesDigest = "d"});
    EXPECT_EQ(record.schemaVersion, MeetingSummaryRecord::currentVersion);
    EXPECT_EQ(record.createdAtMilliseconds, 1'749'976'200'123) << "rounded down";
    EXPECT_FALSE(record.exportsPending);
    EXPECT_FALSE(record.answersRequest);
    EXPECT_EQ(record.namesDigest, "d");

    // A time before 1970 gives a negative count: -1000 ms plus 500 ms is -500.
    const auto early = MeetingSummaryRecord::made({.createdAt = dateFromUnixSeconds(-1) + 500ms});
    EXPECT_EQ(early.createdAtMilliseconds, -500) << "rounded down before 1970 too";
}

// problem() returns a short phrase for the first rule a record breaks, or nothing when it is
// usable. The phrases are compared exactly, and the store puts them into its own error messages,
// so rewording one changes what the store's tests expect too.
TEST(MeetingSummaryRecord, ProblemNamesTheFirstDefect) {
    // One change to a usable record and the phrase expected for it; nullopt means the record must
    // still be accepted.
    struct Case {
        const char* name;
        std::function<void(MeetingSummaryRecord&)> change;
        std::optional<std::string> problem;
    };
    // The earliest time accepted, with the limit itself included: 2020-01-01T00:00:00Z passes and
    // one millisecond less is refused.
    const Date earliest = dateFromUnixSeconds(1'577'836'800);  // 2020-01-01T00:00:00Z
    // The limits come in pairs, the last value accepted and the first refused: 60 and 61
    // characters for a title, 321 and 322 for a summary, 201 and 202 for a point, 64 and 65 for
    // answersRequest. A title is measured without the white space around it, so 60 characters
    // between spaces pass. A point is measured with it, so 200 characters between two spaces count
    // as 202 and fail. At the other end of time, exactly 24 hours after now passes and a
    // millisecond more does not.
    const std::vector<Case> cases{
        {"as made", [](auto&) {}, std::nullopt},
        {"a title of 60 characters", [](auto& r) { r.title = accented(60); }, std::nullopt},
        {"60 characters with spaces around", [](auto& r) { r.title = " \n" + accented(60) + "\t "; }, std::nullopt},
        {"a title of 61 characters", [](auto& r) { r.title = accented(61); }, "the title"},
        {"a title of spaces", [](auto& r) { r.title = "  \n "; }, "the title"},
        {"no title", [](auto& r) { r.title = ""; }, "the title"},
        {"a summary of 321 characters", [](auto& r) { r.summary = accented(321); }, std::nullopt},
        {"a summary of 322 characters", [](auto& r) { r.summary = accented(322); }, "the summary"},
        {"a summary of spaces", [](auto& r) { r.summary = " "; }, "the summary"},
        {"title before summary",
         [](auto& r) {
             // Both texts are defective here, so the answer shows the order of the checks: the
             // title is judged before the summary.
             r.title = "";
             r.summary = "";
         },
         "the title"},
        {"five points", [](auto& r) { r.points = {"a", "b", "c", "d", "e"}; }, std::nullopt},
        {"six points", [](auto& r) { r.points = {"a", "b", "c", "d", "e", "f"}; },
         "the key points or action items"},
        {"six actions", [](auto& r) { r.actions = {"a", "b", "c", "d", "e", "f"}; },
         "the key points or action items"},
        {"a point of 201 characters", [](auto& r) { r.points = {accented(201)}; }, std::nullopt},
        {"a point of 202 characters", [](auto& r) { r.points = {accented(202)}; }, "the key points or action items"},
        {"a point of 201 characters counted with its spaces", [](auto& r) { r.points = {" " + accented(200) + " "}; },
         "the key points or action items"},
        {"an action of spaces", [](auto& r) { r.actions = {"Send it", " \n "}; }, "the key points or action items"},
        {"empty lists",
         [](auto& r) {
             // A record needs neither points nor actions, but an entry that is present must hold
             // more than white space.
             r.points = {};
             r.actions = {};
         },
         std::nullopt},
        {"no parts", [](auto& r) { r.parts = 0; }, std::nullopt},
        {"parts -1", [](auto& r) { r.parts = -1; }, "the parts"},
        {"skippedParts 3 of 2",
         [](auto& r) {
             // The upper limit for skippedParts is parts, and it applies when parts is set: 3 of 2
             // is refused, while 3 with parts absent is accepted further down. A negative number
             // is refused either way.
             r.parts = 2;
             r.skippedParts = 3;
         },
         "the parts left out"},
        {"skippedParts 2 of 2",
         [](auto& r) {
             // Equality is allowed, so a record may say that none of its parts went into the
             // summary.
             r.parts = 2;
             r.skippedParts = 2;
         },
         std::nullopt},
        {"skippedParts 3 without parts", [](auto& r) { r.skippedParts = 3; }, std::nullopt},
        {"skippedParts -1", [](auto& r) { r.skippedParts = -1; }, "the parts left out"},
        {"answersRequest of 64 characters", [](auto& r) { r.answersRequest = accented(64); }, std::nullopt},
        {"answersRequest empty", [](auto& r) { r.answersRequest = ""; }, "the request it answers"},
        {"answersRequest of 65 characters", [](auto& r) { r.answersRequest = accented(65); },
         "the request it answers"},
        {"the request before the parts left out",
         [](auto& r) {
             // Two defects again: the request is judged before the parts left out, so its phrase
             // is the one returned.
             r.answersRequest = "";
             r.skippedParts = -1;
         },
         "the request it answers"},
        {"createdAt on 2019-12-31",
         [&](auto& r) {
             // Without the milliseconds, createdAt is the one time left to judge, which shows that
             // it is checked for itself.
             r.createdAt = earliest - 1s;
             r.createdAtMilliseconds.reset();
         },
         "the time it was made"},
        {"createdAt a millisecond before 2020", [&](auto& r) { r.createdAt = earliest - 1ms; }, "the time it was made"},
        {"createdAt 2020-01-01T00:00:00Z", [&](auto& r) { r = madeAt(earliest); }, std::nullopt},
        {"23 hours ahead", [](auto& r) { r = madeAt(now + 23h); }, std::nullopt},
        {"exactly a day ahead", [](auto& r) { r = madeAt(now + 24h); }, std::nullopt},
        {"a day and a millisecond ahead", [](auto& r) { r = madeAt(now + 24h + 1ms); }, "the time it was made"},
        {"25 hours ahead", [](auto& r) { r = madeAt(now + 25h); }, "the time it was made"},
        {"25 hours ahead without milliseconds",
         [](auto& r) {
             // madeAt() fills in the milliseconds, so they have to be cleared after it; the
             // refusal then rests on createdAt alone. The cases below do the reverse and leave
             // createdAt good while the milliseconds are out of range. The two are held to the
             // same range but not to each other, so milliseconds from 2020 beside a createdAt from
             // 2025 pass.
             r = madeAt(now + 25h);
             r.createdAtMilliseconds.reset();
         },
         "the time it was made"},
        {"createdAtMilliseconds before 2020", [](auto& r) { r.createdAtMilliseconds = 1'577'836'799'999; },
         "the time it was made"},
        {"createdAtMilliseconds 25 hours ahead",
         [](auto& r) { r.createdAtMilliseconds = (now + 25h).time_since_epoch() / 1ms; }, "the time it was made"},
        {"createdAtMilliseconds far from createdAt, both in range",
         [](auto& r) { r.createdAtMilliseconds = 1'577'836'800'000; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, so that no change carries over into the next one.
        MeetingSummaryRecord record = usable();
        c.change(record);
        EXPECT_EQ(record.problem(now), c.problem);
    }
}

TEST(MeetingSummaryRecord, EqualityComparesEverything) {
    // One change for each field, starting from usable(). Several set an absent optional to a value
    // that could pass for nothing, such as skippedParts 0 or exportsPending false, because absent
    // and zero or false must count as different. A new field of the record needs a line here, or a
    // comparison that forgets it would go unnoticed.
    const std::vector<std::function<void(MeetingSummaryRecord&)>> changes{
        [](auto& r) { r.schemaVersion = 2; },
        [](auto& r) { r.sessionID = "S2"; },
        [](auto& r) { r.transcriptID = "R2"; },
        [](auto& r) { r.title = "Other"; },
        [](auto& r) { r.summary = "Other."; },
        [](auto& r) { r.points.push_back("More"); },
        [](auto& r) { r.actions.clear(); },
        [](auto& r) { r.model = "other"; },
        [](auto& r) { r.language = "en-US"; },
        [](auto& r) { r.createdAt += 1s; },
        [](auto& r) { r.parts = 1; },
        [](auto& r) { r.skippedParts = 0; },
        [](auto& r) { r.exportsPending = false; },
        [](auto& r) { r.createdAtMilliseconds.reset(); },
        [](auto& r) { r.answersRequest = "Q"; },
        [](auto& r) { r.namesDigest = "d"; },
    };
    // Without this check, a comparison that found no two records equal would pass the loop below.
    EXPECT_EQ(usable(), usable());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        MeetingSummaryRecord changed = usable();
        changes[i](changed);
        // The number is the position in the list above, counted from 0, so "field 11" means
        // skippedParts.
        EXPECT_NE(changed, usable()) << "field " << i;
    }
}

// The stored form: sorted keys, whole seconds with Z, optional keys left
// out when absent (never null), and read back to the same record.
TEST(MeetingSummaryRecord, JSONMatchesTheStoredFiles) {
    // Thirty-two rounds of two characters give a digest of 64 characters.
    std::string digest;
    for (int i = 0; i < 32; ++i) digest += "3f";
    MeetingSummaryRecord full{.sessionID = "4A0D2F6E-1C3B-4E5D-9A7F-0B1C2D3E4F50",
                              .transcriptID = "R2",
                              .title = "Budget and hiring",
                              .summary = "The team approved the budget and agreed to start hiring.",
                              .points = {"Budget approved for the café/bar", "Hiring starts in July"},
                              .actions = {"Send the invoice to Zoë", "Book the room"},
                              .model = "llama-3.2-1b",
                              .language = "fr-CA",
                              .createdAt = dateFromUnixSeconds(1'749'976'200) + 123ms,
                              .parts = 3,
                              .skippedParts = 1,
                              .namesDigest = digest};
    // The order matters: made() sets the milliseconds to 1'749'976'200'123 and clears
    // exportsPending and answersRequest, so those two are assigned afterwards or they would be
    // missing from the JSON.
    full = MeetingSummaryRecord::made(full);
    full.exportsPending = true;
    full.answersRequest = "9F2C4E1A-7B3D-4C5E-8F6A-1B2C3D4E5F60";
    EXPECT_EQ(AurenJSON::encode(full, true), fixture("summary-full.json"));

    // Reading back does not restore createdAt in full. The .123 s is lost from it and survives in
    // createdAtMilliseconds alone, so the expected record has a createdAt of whole seconds beside
    // milliseconds that still end in 123.
    MeetingSummaryRecord read = full;
    read.createdAt = dateFromUnixSeconds(1'749'976'200);  // the file keeps whole seconds
    EXPECT_EQ(AurenJSON::decode<MeetingSummaryRecord>(fixture("summary-full.json")), read);

    // Built without made(), which would add the milliseconds and with them a key the minimal file
    // does not have. createdAt is taken from the record with whole seconds, since a fraction would
    // not come back from the file and the comparison after decoding would fail.
    MeetingSummaryRecord minimal{.sessionID = full.sessionID,
                                 .transcriptID = full.transcriptID,
                                 .title = full.title,
                                 .summary = full.summary,
                                 .points = full.points,
                                 .model = full.model,
                                 .createdAt = read.createdAt};
    EXPECT_EQ(AurenJSON::encode(minimal, true), fixture("summary-minimal.json"));
    EXPECT_EQ(AurenJSON::decode<MeetingSummaryRecord>(fixture("summary-minimal.json")), minimal);

    // Starts from the minimal file, so the unknown key and the null are the only differences and
    // the decoded record must still equal minimal.
    nlohmann::json withExtras = nlohmann::json::parse(fixture("summary-minimal.json"));
    withExtras["mood"] = "cheerful";
    withExtras["language"] = nullptr;
    EXPECT_EQ(AurenJSON::decode<MeetingSummaryRecord>(withExtras.dump()), minimal)
        << "unknown keys are ignored and a null optional is absent";
}

// The text form gives IDs, the model and the number of points and actions, but no title, summary
// or entry text. A record can then be printed, by a failing test for instance, without showing
// what was said in the meeting.
TEST(MeetingSummaryRecord, TheTextFormNamesNoContent) {
    MeetingSummaryRecord record = usable();
    // Two points beside the one action of usable(), so that exchanged counts would show. The
    // language and the request are set to prove that they stay out of the text as well.
    record.points = {"Secret point", "Another"};
    record.language = "de-DE";
    record.answersRequest = "Q1";
    const std::string expected =
        "MeetingSummaryRecord(sessionID: S1, transcriptID: R1, points: 2, actions: 1, model: llama)";
    EXPECT_EQ(record.description(), expected);
    const std::vector<std::pair<std::string, std::string>> fields{
        {"sessionID", "S1"}, {"transcriptID", "R1"}, {"points", "2"}, {"actions", "1"}, {"model", "llama"}};
    // The same five values in the same order as in description(), with the counts already turned
    // into strings.
    EXPECT_EQ(record.debugFields(), fields);
    std::ostringstream printed;
    printed << record;
    EXPECT_EQ(printed.str(), expected) << "what a printed record shows";
}

}  // namespace MeetingSummaryRecordTests
}  // namespace auren
