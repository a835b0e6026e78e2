/*
 * Builds sample transcripts, diarization runs and meeting list records, turns them into JSON text,
 * and compares the streaming reader with the tree reader on that text. The samples go in whole,
 * with null, unknown or reordered members, with single members changed, and with broken or
 * randomly damaged text. Agreement alone would also hold if both readers were wrong in the same
 * way, so some tests also demand a value, a successful read or an exact refusal message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "Support/JSONMutations.hpp"
#include "Support/SchemaVersionReadings.hpp"

// Reading a record straight from the parser's events must give what reading
// it through the tree gives: the same record from every file the tree reads,
// the same refusal, word for word, of every file it refuses.
namespace auren {
namespace SchemaVersionDecodeTests {

using nlohmann::json;
using testsupport::expectSameReading;
using testsupport::expectSameReadingOfEveryMutation;

// Makes a word lasting a quarter of a second. The length is the UTF-8 size in bytes, so "Café"
// gets 5, and it is taken before text is moved from, since the size of a moved-from string is
// unspecified.
TimedWord decodeTestWord(std::string text, double start, std::int64_t offset, std::optional<double> confidence) {
    const auto length = static_cast<std::int64_t>(text.size());
    return TimedWord{std::move(text), start, start + 0.25, offset, length, confidence};
}

// A revision with every optional member present somewhere, and one without.
Transcript decodeTestTranscript(bool everyMember) {
    Transcript transcript;
    transcript.id = "R1";
    transcript.createdAt = dateFromUnixSeconds(1'700'000'000);
    // The quotation marks must be escaped in JSON, so even the plain revision exercises string
    // unescaping.
    transcript.source = "/home/user/a \"b\"/meeting.wav";
    transcript.locale = "en-US";
    TranscriptSegment first{.id = "s1", .start = 0.5, .end = 1.75, .text = "Café naïve 👍"};
    first.words = {decodeTestWord("Café", 0.5, 0, 0.93), decodeTestWord("naïve", 1, 5, std::nullopt)};
    transcript.segments.push_back(first);
    // The plain revision ends here with one segment, and its second word has no confidence, so a
    // missing optional member is covered inside a list too.
    if (!everyMember) return transcript;
    transcript.backend = SpeechBackend::dictation;
    transcript.languages = std::vector<std::string>{"en", "fr"};
    transcript.fixedFrom = "R0";
    transcript.liveCorrectedFrom = "R00";
    transcript.engine = "whisper";
    TranscriptSegment second{.id = "s2", .start = 2, .end = 3, .text = "ship it"};
    // A confidence of 0.0 is a present value and must not be read as the missing one in the first
    // segment.
    second.words = {decodeTestWord("ship", 2, 0, 1.0), decodeTestWord("it", 2.5, 5, 0.0)};
    second.track = "mic";
    second.speakerID = "S1";
    second.language = "en";
    second.fixes = std::vector<TranscriptWordFix>{
        TranscriptWordFix{0, 1, "chip", TranscriptWordFixKind::correction, 1, false}};
    // A segment whose words were taken out: its text is empty, and the words live on in the
    // removed member, whose last two optional members stay unset.
    TranscriptSegment removed{.id = "s3", .start = 3, .end = 4, .text = ""};
    removed.removed = TranscriptRemovedWords{"gone", {decodeTestWord("gone", 3, 0, std::nullopt)}, std::nullopt,
                                             std::nullopt};
    transcript.segments.push_back(second);
    transcript.segments.push_back(removed);
    return transcript;
}

// Builds a run with one speaker and one turn, or with everyMember also the engine, tracks, dropped
// words, removed segments and a second turn. The identifiers repeat those of the full transcript,
// but the two records are read separately and nothing here checks one against the other.
DiarizationRun decodeTestRun(bool everyMember) {
    DiarizationRun run;
    run.id = "run-1";
    run.sessionID = "5F0C6A1E-0000-4000-8000-000000000001";
    run.createdAt = dateFromUnixSeconds(1'700'000'000);
    run.transcriptID = "R1";
    SessionSpeaker speaker;
    speaker.id = "S1";
    speaker.ordinal = 1;
    speaker.clusterIDs = {"mic:0"};
    run.speakers.push_back(speaker);
    SpeakerTurn turn;
    turn.id = "T1";
    turn.track = "mic";
    turn.start = 0.5;
    turn.end = 1.75;
    turn.speakerID = "S1";
    turn.spans = {WordSpan{"s1", 0, 2}};
    turn.assignmentScore = 0.75;
    run.turns.push_back(turn);
    if (!everyMember) return run;
    run.engine = DiarizationEngineInfo{"engine", "1.0", {ModelDescriptor{"m", "r", "0a"}}, {}, 256, {{"k", "v"}}};
    run.alignment.trackOffsets = {{"mic", 0.125}};
    TrackDiarization track;
    track.track = "mic";
    track.segments = {DiarizationSegment{"mic", "mic:0", 0.5, 1.75, 1, 0.5}};
    track.clusters = {ClusterSummary{"mic:0", "mic", 1.25}};
    run.tracks.push_back(track);
    // The speaker was copied into the run above, so the copy is changed in place; setting the
    // local variable now would have no effect.
    run.speakers.front().displayName = "Ana";
    run.speakers.front().profileID = "P1";
    // Starts as a copy of the first turn, so the two differ only in the members set below, and the
    // list holds one turn with them and one without.
    SpeakerTurn other = turn;
    other.id = "T2";
    other.clusterID = "mic:0";
    other.overlap = true;
    other.otherClusters = {"mic:1"};
    other.timing = WordTimingQuality::estimated;
    run.turns.push_back(other);
    run.droppedWords = {DroppedWords{{WordSpan{"s1", 1, 2}}, "echo"}};
    run.labelling = "run-0";
    run.removedSegments = std::vector<RemovedSegmentTurns>{
        RemovedSegmentTurns{"s3", {"T1"}, std::vector<SpeakerTurnTimes>{{"T1", {WordSpan{"s3", 0, 1}}, 3, 4,
                                                                          WordTimingQuality::mixed}}}};
    return run;
}

// The text of `value` with the keys of every object in reverse order.
std::string decodeTestReversed(const json& value) {
    // Arrays keep their order, because there the order is part of the value; only object keys are
    // turned round. The text is put together by hand since nlohmann::json keeps the keys of an
    // object sorted and dump could not write them otherwise. For example {"a":1,"b":[2,3]} becomes
    // {"b":[2,3],"a":1}.
    if (value.is_array()) {
        std::string text = "[";
        // The opening bracket is already in text, so a size above 1 means an element came before
        // and a comma is due. The object branch below counts the same way.
        for (const auto& element : value) text += (text.size() > 1 ? "," : "") + decodeTestReversed(element);
        return text + "]";
    }
    if (!value.is_object()) return value.dump();
    std::string text = "{";
    // Holds pointers to the members instead of copies; they stay valid because value is not
    // changed while the text is built.
    std::vector<std::pair<std::string, const json*>> members;
    for (const auto& [key, member] : value.items()) members.emplace_back(key, &member);
    for (auto at = members.rbegin(); at != members.rend(); ++at) {
        // The key goes through json and dump to be quoted and escaped like any other string.
        text += (text.size() > 1 ? "," : "") + json(at->first).dump() + ":" + decodeTestReversed(*at->second);
    }
    return text + "}";
}

TEST(SchemaVersionDecode, ValidRecordsReadTheSameWithoutATree) {
    struct Case {
        const char* name;
        std::string text;
        bool transcript;
    };
    const std::string plainTranscript = AurenJSON::encode(decodeTestTranscript(false), true);
    const std::string fullTranscript = AurenJSON::encode(decodeTestTranscript(true), false);
    const std::string plainRun = AurenJSON::encode(decodeTestRun(false), true);
    const std::string fullRun = AurenJSON::encode(decodeTestRun(true), true);
    json unknown = json::parse(fullTranscript);
    // Becomes {"nested":[1,{"deep":[{},null]}]}, so skipping an unknown member means skipping
    // objects and arrays inside each other up to the matching end. The next two lines put unknown
    // members inside a segment and inside a word, where the reader is already some levels down.
    unknown["later"] = {{"nested", {1, {{"deep", json::array({json::object(), nullptr})}}}}};
    unknown["segments"][0]["extra"] = json::array({1, "two", json::object({{"three", 3}})});
    unknown["segments"][1]["words"][0]["note"] = "kept aside";
    json nulls = json::parse(fullTranscript);
    nulls["engine"] = nullptr;
    // This segment has no track of its own; assigning through the index adds the key when it is
    // absent, so the text surely holds an explicit null.
    nulls["segments"][0]["track"] = nullptr;
    nulls["segments"][0]["words"][0]["confidence"] = nullptr;
    json runNulls = json::parse(fullRun);
    runNulls["labelling"] = nullptr;
    runNulls["turns"][0]["clusterID"] = nullptr;
    runNulls["removedSegments"] = nullptr;
    const std::vector<Case> cases = {
        {"a plain revision", plainTranscript, true},
        {"a revision with every member", fullTranscript, true},
        {"a revision with unknown members", unknown.dump(1), true},
        {"a revision with null optional members", nulls.dump(), true},
        {"escapes and a byte-order mark", "\xEF\xBB\xBF" + json::parse(fullTranscript).dump(-1, ' ', true), true},
        {"a plain run", plainRun, false},
        {"a run with every member", fullRun, false},
        {"a run with null optional members", runNulls.dump(3), false},
        {"a revision with its keys in reverse order", decodeTestReversed(unknown), true},
        {"a run with its keys in reverse order", decodeTestReversed(json::parse(fullRun)), false},
    };
    for (const auto& c : cases) {
        if (c.transcript) {
            const auto fast = JSONStreamReader::decode<Transcript>(c.text);
            // The stream reader answers with an optional, so a value is demanded here: for a valid
            // record it must do the work itself. ASSERT stops the test before the empty optional
            // would be dereferenced below.
            ASSERT_TRUE(fast.has_value()) << c.name;
            EXPECT_EQ(*fast, SchemaVersion::decodeTree<Transcript>(c.text, 1, "r.json",
                                                                    SchemaVersion::DamageMessage::detailed))
                << c.name;
            expectSameReading<Transcript>(c.text, c.name);
        } else {
            const auto fast = JSONStreamReader::decode<DiarizationRun>(c.text);
            ASSERT_TRUE(fast.has_value()) << c.name;
            EXPECT_EQ(*fast, SchemaVersion::decodeTree<DiarizationRun>(c.text, 1, "r.json",
                                                                        SchemaVersion::DamageMessage::detailed))
                << c.name;
            expectSameReading<DiarizationRun>(c.text, c.name);
        }
    }
}

TEST(SchemaVersionDecode, EveryChangedMemberReadsOrFailsTheSame) {
    // The full samples are used so that the optional members are in the text to be changed as
    // well.
    expectSameReadingOfEveryMutation(decodeTestTranscript(true));
    expectSameReadingOfEveryMutation(decodeTestRun(true));
}

// The small records every row of the meeting list reads: a post-processing
// record with its progress and stages, and meeting.json with every member.
TEST(SchemaVersionDecode, TheMeetingListsRecordsReadTheSameWithoutATree) {
    PostProcessingRecord record;
    record.sessionID = "5F0C6A1E-0000-4000-8000-000000000001";
    record.state = PostProcessingState::running;
    record.progress = PostProcessingProgress{PostProcessingStage::diarize, "mic", 0.5, "Labelling speakers…"};
    // One outcome without a message and one with it, and a whole number as well as a fraction for
    // the last member, so both forms occur within one list.
    record.stages = {StageOutcome{PostProcessingStage::transcript, StageResult::succeeded, std::nullopt, 0.25},
                     StageOutcome{PostProcessingStage::render, StageResult::skipped, "No models.", 0}};
    record.runID = "R1";
    record.transcriptID = "TR1";
    record.othersInRoom = true;
    record.pid = 4242;
    record.startedAt = dateFromUnixSeconds(1'700'000'000);
    record.updatedAt = dateFromUnixSeconds(1'700'000'060);
    record.message = "Labelling speakers…";
    expectSameReadingOfEveryMutation(record);
    // A record with nothing filled in, so that default values and unset optional members go
    // through the same changes.
    expectSameReadingOfEveryMutation(PostProcessingRecord{});

    MeetingInfo meeting = MeetingInfo::inferred(record.sessionID, AudioSource::microphoneAndSystem, record.startedAt);
    meeting.applicationBundleID = "org.example.Meet";
    meeting.origin = MeetingOrigin::imported;
    meeting.importedFileName = "call.m4a";
    meeting.expectedSpeakers = 3;
    meeting.languages = std::vector<std::string>{"en", "fr"};
    meeting.nameSource = MeetingNameSource::user;
    meeting.name = "Budget";
    expectSameReadingOfEveryMutation(meeting);
    // The meeting as inferred, without the members set by hand above, and with the other audio
    // source.
    expectSameReadingOfEveryMutation(MeetingInfo::inferred(record.sessionID, AudioSource::microphone, record.startedAt));
}

TEST(SchemaVersionDecode, BrokenTextFailsTheSame) {
    const std::string valid = AurenJSON::encode(decodeTestTranscript(false), false);
    // Relies on the compact text starting and ending with its braces. A case can then put its own
    // member before or after the valid ones, as in "{" + body + ",\"id\":null}".
    const std::string body = valid.substr(1, valid.size() - 2);  // the members without the braces
    // With the braces of the record around them, 600 arrays must give the refusal for deep nesting
    // named below. The 500 in shallow have no message attached, so for them the test asks only
    // that the readers agree.
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "[";
    for (int i = 0; i < 600; ++i) deep += "]";
    std::string shallow;
    for (int i = 0; i < 500; ++i) shallow += "[";
    for (int i = 0; i < 500; ++i) shallow += "]";
    struct Case {
        const char* name;
        std::string text;
        // Without a message a case may end in a record or in a refusal, as long as both readers do
        // the same.
        std::optional<std::string> message;  // the refusal, where it matters which
    };
    // Cutting body at "segments" drops the members written before it, so the version placed in
    // front is not followed by those. The case with only a version of 2 still expects the message
    // about a newer version, which shows that the version is judged before missing members are.
    // Where a key is given twice the later one counts, so "R9" at the front gives way to the
    // record's own id. The NUL byte is added as std::string(1, '\0') because a plain literal would
    // end at it.
    const std::vector<Case> cases = {
        {"empty", "", "r.json is damaged or was not written by Murmel (top level: The given data was not valid JSON.)."},
        {"cut short", valid.substr(0, valid.size() / 2), std::nullopt},
        {"text after the record", valid + " {}", std::nullopt},
        {"an array", "[" + valid + "]", std::nullopt},
        {"a string", "\"R1\"", std::nullopt},
        {"null", "null", std::nullopt},
        {"a newer version", "{\"schemaVersion\":2," + body.substr(body.find("\"segments\"")) + "}",
         "r.json was written by a newer version of Murmel; update Murmel to read it."},
        {"a newer version with nothing else", "{\"schemaVersion\":2}",
         "r.json was written by a newer version of Murmel; update Murmel to read it."},
        {"version zero", "{\"schemaVersion\":0," + body.substr(body.find("\"segments\"")) + "}",
         "r.json has an unsupported schema version 0."},
        {"the version as a string", "{\"schemaVersion\":\"1\"," + body.substr(body.find("\"segments\"")) + "}",
         std::nullopt},
        {"a whole version with a fraction", "{\"schemaVersion\":1.0," + body.substr(body.find("\"segments\"")) + "}",
         std::nullopt},
        {"a key given twice, the last wins", "{\"id\":\"R9\"," + body + "}", std::nullopt},
        {"a key given twice, the last is null", "{" + body + ",\"id\":null}", std::nullopt},
        {"a list given twice", "{" + body + ",\"segments\":[]}", std::nullopt},
        {"nested too deeply in an unknown member", "{\"later\":" + deep + "," + body + "}",
         "r.json is damaged or was not written by Murmel (top level: The given data is nested too deeply.)."},
        {"deep but allowed in an unknown member", "{\"later\":" + shallow + "," + body + "}", std::nullopt},
        {"a number too large", "{\"later\":1e999," + body + "}", std::nullopt},
        {"an invalid UTF-8 string", "{\"later\":\"\xC3\x28\"," + body + "}", std::nullopt},
        {"an invalid escape", "{\"later\":\"\\x\"," + body + "}", std::nullopt},
        {"a control character in a string", "{\"later\":\"a\nb\"," + body + "}", std::nullopt},
        {"a lone low surrogate", "{\"later\":\"\\uDC00\"," + body + "}", std::nullopt},
        {"a high surrogate without its pair", "{\"later\":\"\\uD83Dx\"," + body + "}", std::nullopt},
        {"an overlong character", "{\"later\":\"\xC0\xAF\"," + body + "}", std::nullopt},
        {"an encoded surrogate", "{\"later\":\"\xED\xA0\x80\"," + body + "}", std::nullopt},
        {"half a byte-order mark", "\xEF\xBB" + valid, std::nullopt},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + valid, std::nullopt},
        {"a NUL byte inside the record", valid.substr(0, valid.size() - 1) + std::string(1, '\0') + "}",
         std::nullopt},
        {"a trailing comma", valid.substr(0, valid.size() - 1) + ",}", std::nullopt},
        {"a leading zero", "{\"later\":01," + body + "}", std::nullopt},
    };
    for (const auto& c : cases) {
        // Compares the two readers with each other; the block below then pins the wording, which
        // both could otherwise get wrong together.
        expectSameReading<Transcript>(c.text, c.name);
        if (c.message) {
            try {
                (void)SchemaVersion::decode<Transcript>(c.text, 1, "r.json", SchemaVersion::DamageMessage::detailed);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << c.name << ": read";
            } catch (const AurenError& error) {
                EXPECT_EQ(error.message(), *c.message) << c.name;
            }
        }
    }
}

TEST(SchemaVersionDecode, TextTheTokenizerLeavesToTheParserReadsTheSame) {
    const std::string valid = AurenJSON::encode(decodeTestTranscript(true), false);
    const std::string body = valid.substr(1, valid.size() - 2);
    // A NUL after the record ends the input for the parser, so what follows it is ignored, unlike
    // the NUL inside the record in the test above. The smallest double is about 4.9e-324, so
    // 1e-400 and 5e-400 become zero, whereas the 1e999 above has no finite value. The 11 replaced
    // characters are exactly "start":0.5 with its quotation marks; if the text were not found,
    // replace would throw.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a NUL byte after the record", valid + std::string(1, '\0') + "anything"},
        {"a number too small for a double in an unknown member", "{\"later\":1e-400," + body + "}"},
        {"a time too small for a double", std::string(valid).replace(valid.find("\"start\":0.5"), 11, "\"start\":5e-400")},
    };
    for (const auto& [name, text] : cases) {
        // Guards the cases themselves: an edit that changed nothing would make the comparison
        // below pass without testing anything.
        ASSERT_NE(text, valid) << name;
        expectSameReading<Transcript>(text, name);
        // The comparison would also hold if both readers refused the text, so this asks for an
        // actual read.
        EXPECT_NO_THROW((void)SchemaVersion::decode<Transcript>(text, 1, "r.json", SchemaVersion::DamageMessage::plain))
            << name;
    }
}

// Text damaged at random, from a pretty and a compact revision and run: read
// or refused alike.
TEST(SchemaVersionDecode, RandomlyDamagedTextReadsOrFailsTheSame) {
    // The position in this list matters: index 2 is the run, and the loop below picks the record
    // type by that index.
    const std::vector<std::string> seeds = {
        AurenJSON::encode(decodeTestTranscript(true), true), AurenJSON::encode(decodeTestTranscript(true), false),
        AurenJSON::encode(decodeTestRun(true), false)};
    // Mostly characters that JSON gives a meaning, so that a single change often hits the
    // structure, followed by bytes that break UTF-8. The second part needs its explicit length of
    // 5, because it starts with a NUL and would otherwise be an empty string.
    const std::string bytes = std::string("{}[]\":,\\u0123456789-.e nlt\"") + std::string("\x00\x80\xC3\xED\xF0", 5);
    // A fixed seed repeats the same sequence on each run, so a round that fails can be run again
    // with the same library.
    std::mt19937 random(590111);
    // Both ends are included: pick(2) gives 0, 1 or 2, and an index into a text needs its size
    // less one.
    const auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size)(random); };
    for (int round = 0; round < 1000; ++round) {
        // Takes the seeds in turn, so round 4 uses index 1, the compact revision. Each round
        // damages a fresh copy, and changes do not pile up.
        const std::size_t seed = static_cast<std::size_t>(round) % seeds.size();
        std::string text = seeds[seed];
        const std::size_t at = pick(text.size() - 1);
        switch (pick(2)) {
            case 0: text[at] = bytes[pick(bytes.size() - 1)]; break;
            // Removes one to three bytes, or fewer at the end of the text, where erase stops by
            // itself.
            case 1: text.erase(at, 1 + pick(2)); break;
            // Copies one to nine bytes from a random place to another, which can double a key, a
            // comma or a bracket. The piece is a separate string before the insertion starts, so
            // overlapping places do no harm.
            default: text.insert(at, text.substr(pick(text.size() - 1), 1 + pick(8))); break;
        }
        // The number in the label is enough to find the failing text again, since the rounds
        // follow from the fixed seed.
        const std::string label = "round " + std::to_string(round);
        if (seed == 2) {
            expectSameReading<DiarizationRun>(text, label, false);
        } else {
            expectSameReading<Transcript>(text, label, false);
        }
    }
}

}  // namespace SchemaVersionDecodeTests
}  // namespace auren
