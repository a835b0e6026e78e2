/*
 * Builds timelines from a manifest and the spoken text and checks the sentence spans they hold,
 * each with a start in seconds and a location and length in UTF-16 units. The constants and
 * manifest() form one valid pair that most tests begin from, changing a detail to move a span or
 * to have the timeline refused. Further tests look spans up by time, including odd times, and load
 * a timeline from a work folder through a worker pool and a pumped executor.
 */
#include "AurenContent/ReadingTimeline/ReadingTimeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadingTimelineTests {

namespace fs = std::filesystem;
using Span = ReadingTimeline::Span;
using testsupport::pumpUntil;
using testsupport::TemporaryFolder;

// Fills up with spaces so that the next sentence lands on a round offset. A text longer than
// length would be cut instead.
std::string padded(std::string text, std::size_t length) {
    text.resize(length, ' ');
    return text;
}

// Part 0 covers units 0 to 100 and lasts 9.5 s; after the 0.5 s part gap,
// part 1 covers 100 to 300, starts at 10 s and lasts 20 s, with a second
// sentence at 150; a tail no part covers follows.
const std::string partZero = padded("Part zero speaks first.", 100);
// All of this is ASCII, so bytes and UTF-16 units coincide and the cases may index the string
// directly.
const std::string partOne = padded("The second part begins here.", 50) + padded("Then it goes on.", 150);
const std::string tail = "A tail no part reads.";
const std::string text = partZero + partOne + tail;

// Offset and length count UTF-16 units. An offset past the end of the text makes substr throw, so
// cases with bad ranges alter a finished part instead of asking for one here.
ReadingPart partOf(std::int64_t index, std::int64_t offset, std::int64_t length, double duration) {
    ReadingPart part;
    part.index = index;
    part.sourceUTF16Offset = offset;
    part.sourceUTF16Length = length;
    // Hashes the slice of the constant text, whatever text a case goes on to use. A case that
    // changes what a part covers must set the hash itself if the part is still to match.
    part.textSHA256 =
        ReadingFileIO::sha256(UTF16::decoded(UTF16::units(text).substr(offset, static_cast<std::size_t>(length))));
    part.status = std::string(ReadingPart::complete);
    part.duration = duration;
    return part;
}

// Returns a new manifest on each call, so a case can alter its own freely.
ReadingManifest manifest() {
    ReadingManifest made;
    made.sourceSHA256 = ReadingFileIO::sha256(text);
    made.voiceIdentifier = "system:en";
    made.output = "/Books/Talk.m4a";
    made.format.partGap = 0.5;
    made.format.chapterGap = 1;
    made.parts = {partOf(0, 0, 100, 9.5), partOf(1, 100, 200, 20)};
    return made;
}

// Start, location, length. The last start is part 1's 10 s plus 20 s * 50 / 200 = 15 s; the
// lengths leave out the padding after each sentence.
const std::vector<Span> expectedSpans = {{0, 0, 23}, {10, 100, 28}, {15, 150, 16}};

TEST(ReadingTimeline, Building) {
    const struct {
        const char* name;
        std::function<void(ReadingManifest&, std::string&)> change;
        std::optional<std::vector<Span>> spans;
    } cases[] = {
        {"sentences start where their part does, then by their place in it", [](ReadingManifest&, std::string&) {},
         expectedSpans},
        {"a part that begins a section follows the chapter gap",
         [](ReadingManifest& m, std::string&) { m.parts[1].startsSection = true; },
         std::vector<Span>{{0, 0, 23}, {10.5, 100, 28}, {15.5, 150, 16}}},
        {"blank lines and spaces before a sentence do not shift it",
         [](ReadingManifest& m, std::string& t) {
             // Four characters replace the four of "The ", so no later offset moves. The sentence
             // now begins at 104 with 24 units left, and starts at 10 + 20 * 4 / 200 = 10.4 s.
             t.replace(100, 4, "\n\n  ");
             m.parts[1] = partOf(1, 100, 200, 20);
             // partOf hashed the constant text, so the hash of the changed slice has to be put in
             // after it; otherwise the part would be refused as altered.
             m.parts[1].textSHA256 = ReadingFileIO::sha256(t.substr(100, 200));
         },
         std::vector<Span>{{0, 0, 23}, {10.4, 104, 24}, {15, 150, 16}}},
        {"a character changed outside every part does not matter",
         [](ReadingManifest&, std::string& t) { t[t.size() - 2] = '!'; }, expectedSpans},
        {"a character changed inside a part refuses the timeline",
         [](ReadingManifest&, std::string& t) { t[160] = 'X'; }, std::nullopt},
        {"no parts", [](ReadingManifest& m, std::string&) { m.parts.clear(); }, std::nullopt},
        {"a part not made yet", [](ReadingManifest& m, std::string&) { m.parts[1].duration.reset(); }, std::nullopt},
        {"a duration that is not a number", [](ReadingManifest& m, std::string&) { m.parts[0].duration = std::nan(""); },
         std::nullopt},
        {"a negative duration", [](ReadingManifest& m, std::string&) { m.parts[0].duration = -1; }, std::nullopt},
        {"a negative gap", [](ReadingManifest& m, std::string&) { m.format.partGap = -20; }, std::nullopt},
        {"a part past the text's end",
         [](ReadingManifest& m, std::string&) { m.parts[1].sourceUTF16Length = 1000; }, std::nullopt},
        {"a part whose end overflows",
         [](ReadingManifest& m, std::string&) {
             // With the offset of 100 added, this end does not fit in 64 bits, unlike the length
             // of 1000 above, which only runs past the text.
             m.parts[1].sourceUTF16Length = std::numeric_limits<std::int64_t>::max();
         },
         std::nullopt},
        {"a negative offset", [](ReadingManifest& m, std::string&) { m.parts[1].sourceUTF16Offset = -1; },
         std::nullopt},
        {"an empty part", [](ReadingManifest& m, std::string&) { m.parts[1].sourceUTF16Length = 0; }, std::nullopt},
        {"only blank text",
         [](ReadingManifest& m, std::string& t) {
             t = "  \n\n  " + t;
             m.parts = {partOf(0, 0, 6, 1)};
             // The hash matches the six blank characters, so the refusal comes from finding no
             // sentence and not from a changed text.
             m.parts[0].textSHA256 = ReadingFileIO::sha256("  \n\n  ");
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingManifest made = manifest();
        std::string spoken = text;
        c.change(made, spoken);
        const std::optional<ReadingTimeline> timeline = ReadingTimeline::make(made, spoken);
        // A mismatch ends the whole test here, which keeps the dereferences below valid.
        ASSERT_EQ(timeline.has_value(), c.spans.has_value());
        if (!timeline) continue;
        ASSERT_EQ(timeline->spans().size(), c.spans->size());
        for (std::size_t index = 0; index < c.spans->size(); ++index) {
            const Span& span = timeline->spans()[index];
            const Span& expected = (*c.spans)[index];
            // Starts are computed in floating point, so values such as 10.4 are compared with a
            // tolerance; locations and lengths are exact.
            EXPECT_NEAR(span.start, expected.start, 1e-9) << "span " << index;
            EXPECT_EQ(span.location, expected.location) << "span " << index;
            EXPECT_EQ(span.length, expected.length) << "span " << index;
        }
    }
}

// Guards against counting bytes or code points. In UTF-8 the second sentence would begin at byte
// 12, not at unit 9.
TEST(ReadingTimeline, OffsetsAreUTF16Units) {
    // "é" is one unit, "𝄞" two: the second sentence begins at unit 9, half-way.
    const std::string spoken = "Caf\xC3\xA9 \xF0\x9D\x84\x9E. Next one.";
    ReadingManifest made = manifest();
    ReadingPart part;
    part.sourceUTF16Offset = 0;
    part.sourceUTF16Length = static_cast<std::int64_t>(UTF16::units(spoken).size());
    part.textSHA256 = ReadingFileIO::sha256(spoken);
    // 18 s over 18 units gives one second per unit, so a start in seconds equals its location.
    part.duration = 18;
    made.parts = {part};
    const std::optional<ReadingTimeline> timeline = ReadingTimeline::make(made, spoken);
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->spans(), (std::vector<Span>{{0, 0, 8}, {9, 9, 9}}));
}

// A time gives the last span that starts at or before it. The gap from 9.5 to 10 s therefore still
// belongs to the first sentence, times before the start give the first span, and times past the
// end give the last. A time that is not finite gives none.
TEST(ReadingTimeline, SpanAtATime) {
    const std::optional<ReadingTimeline> timeline = ReadingTimeline::make(manifest(), text);
    ASSERT_TRUE(timeline);
    const struct {
        const char* name;
        double time;
        std::optional<std::int64_t> location;
    } cases[] = {
        {"at 0", 0, 0},
        {"before the first start", -3, 0},
        {"inside the first part", 9.9, 0},
        {"in the gap, before the next part", 9.99, 0},
        {"on a part's start", 10, 100},
        {"inside a sentence", 12.5, 100},
        {"on a sentence's start", 15, 150},
        {"past the end of the audio", 1000, 150},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinite", std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Span> span = timeline->span(c.time);
        ASSERT_EQ(span.has_value(), c.location.has_value());
        if (span) EXPECT_EQ(span->location, *c.location);
    }
}

TEST(ReadingTimeline, SpanAtATimeGivesTheLastOfEqualStarts) {
    ReadingManifest made = manifest();
    // With neither duration nor gap, part 1 also starts at 0 s, and its second sentence at 20 * 50
    // / 200 = 5 s. A duration of zero is accepted, unlike a negative one.
    made.parts[0].duration = 0;
    made.format.partGap = 0;
    const std::optional<ReadingTimeline> timeline = ReadingTimeline::make(made, text);
    ASSERT_TRUE(timeline);
    // Part 0 and part 1's first sentence both start at 0.
    EXPECT_EQ(timeline->span(0)->location, 100);
    EXPECT_EQ(timeline->span(4.99)->location, 100);
    EXPECT_EQ(timeline->span(5)->location, 150);
}

TEST(ReadingTimeline, LoadedFromTheEntrysWorkFolder) {
    const TemporaryFolder root;
    // canonical resolves links in the temporary folder's path, so the entry names the real
    // location.
    const std::string work = fs::canonical(root.path()).string() + "/Output-0123456789abcdef";
    const std::string empty = fs::canonical(root.path()).string() + "/Output-fedcba9876543210";
    fs::create_directory(work);
    fs::create_directory(empty);
    save(manifest(), work + "/manifest.json", FileSteps::system());

    WorkerPool workers;
    // The pool is declared first and so outlives the executor built on it.
    const auto main = std::make_shared<ManualExecutor>(workers);
    // Loads with the given work folder and text. The executor has to be pumped until the task
    // finishes, and get() would rethrow an error, so a nullopt below means that load returned
    // normally without a timeline.
    const auto loaded = [&](std::optional<std::string> cache, std::string spoken) {
        ReadingEntry entry = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(1'718'000'000),
                                                ReadingSource::web("https://example.org/talk"), std::nullopt, 1);
        entry.cache = std::move(cache);
        const auto task = launch(main, ReadingTimeline::load(std::move(entry), std::move(spoken)));
        EXPECT_TRUE(pumpUntil(*main, [&] { return task.isFinished(); }));
        return task.get();
    };

    const std::optional<ReadingTimeline> timeline = loaded(work, text);
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->spans().size(), expectedSpans.size());
    EXPECT_EQ(timeline->span(15)->location, 150);
    // Four ways to have no timeline: a text that does not match the parts, an entry without a work
    // folder, a folder without a manifest, and a folder that does not exist.
    EXPECT_EQ(loaded(work, "Another text altogether."), std::nullopt);
    EXPECT_EQ(loaded(std::nullopt, text), std::nullopt);
    EXPECT_EQ(loaded(empty, text), std::nullopt);
    EXPECT_EQ(loaded(work + "/missing", text), std::nullopt);
}

}  // namespace ReadingTimelineTests
}  // namespace auren
