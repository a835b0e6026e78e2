/*
 * Checks that JSON rendered in several parts gives the same bytes as JSON rendered in one go, that
 * it fails on the same bad text, and how the number of parts is chosen. A generated meeting of any
 * length supplies the turns, mixed so that neighbours differ. The fixed meetings are run through
 * the same comparison, which needs no expected files because the whole rendering is the reference.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/JSON/JSONEncodingError.hpp"
#include "AurenSpeakers/Export/ExportContent.hpp"
#include "AurenSpeakers/Export/JSONExport.hpp"
#include "Export/ExportGoldenDocuments.hpp"

namespace auren {
namespace JSONExportPartsTests {

using namespace ExportTestRecords;

// A labelled meeting of `count` turns, one segment each, with what changes a
// turn's text: two tracks, an attached interjection, overlaps, languages,
// scores that are not finite and text beyond ASCII. `badAt` gives that
// turn an id that is not UTF-8.
ExportDocument longMeeting(std::size_t count, std::size_t badAt = std::numeric_limits<std::size_t>::max()) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<TranscriptSegment> segments;
    std::vector<ProjectedTurn> shown;
    for (std::size_t n = 0; n < count; ++n) {
        const std::string id = "s" + std::to_string(n);
        // Turns start 4 s apart. The five words end 2.3 s after the start (the last begins at 2.0
        // and lasts 0.3), so no two turns overlap in time.
        const double start = 4.0 * double(n);
        // Track, language, speaker and the special cases below repeat at different intervals (3,
        // 4, 2, 5, 7 and 11), so their combinations vary along the meeting and a part can begin at
        // many kinds of turn.
        const std::string track = n % 3 == 0 ? "system" : "mic";
        std::vector<std::string> words = {"Ça", "va", "\"bien\"", "a/b", "n" + std::to_string(n)};
        TranscriptSegment segment = wordSegment(id, track, start, words);
        segment.language = n % 4 == 0 ? "fr" : "en";
        segments.push_back(std::move(segment));
        TurnFields fields{.id = "t" + std::to_string(n), .speakerID = n % 2 == 0 ? "S1" : "S2", .start = start,
                          .end = start + 2.3, .spans = {{id, 0, static_cast<std::int64_t>(words.size())}},
                          .track = track};
        // The byte FF never occurs in UTF-8. With the default badAt no index is equal to it, so
        // every ID stays valid.
        if (n == badAt) fields.id += "\xFF";
        if (n % 5 == 1) {
            fields.otherClusters = {"c1"};
            fields.overlap = true;
        }
        // Turns 3, 10, 17 and so on have no usable score.
        if (n % 7 == 3) fields.score = nan;
        if (n % 11 == 4) fields.interjection = ShortInterjection::attached("S2");
        shown.push_back(turn(std::move(fields)));
    }
    SpeakerProjection p =
        projection("R9", "T9", {speaker("S1", "Ada", {"c1"}), speaker("S2", "Bea", {"c2"})}, std::move(shown));
    ExportDocument doc = document(transcriptOf("T9", std::move(segments), std::vector<std::string>{"en", "fr"}),
                                  std::move(p));
    doc.run = run("R9", "T9");
    return doc;
}

TEST(JSONExport, InPartsTheBytesAreTheWholeRendering) {
    std::vector<std::pair<std::string, ExportDocument>> documents;
    for (auto& golden : ExportGoldenDocuments::goldenCases()) documents.emplace_back(golden.name, golden.document);
    // With no turns there is nothing to split, yet the text around the turns must still come out
    // the same.
    documents.emplace_back("no turns", document(transcriptOf("T0", {})));
    documents.emplace_back("one turn", longMeeting(1));
    documents.emplace_back("37 turns", longMeeting(37));
    for (const auto& [name, doc] : documents) {
        const ExportContent content(doc);
        const std::string whole = JSONExport::render(content);
        // The counts include 0, 1 and more parts than turns. As 37 is prime, none of 2, 3, 4 and 7
        // divides it, so those parts cannot all be the same size.
        for (const std::size_t parts : {0, 1, 2, 3, 4, 7, 100}) {
            EXPECT_EQ(JSONExport::renderInParts(content, parts), whole) << name << " in " << parts << " parts";
        }
    }
}

TEST(JSONExport, InPartsTextThatIsNotUTF8FailsWhereverItStands) {
    // The first turn, one near the middle and the last of 37, so that the error comes from
    // different parts of the work. It has to reach the caller from each of them.
    for (const std::size_t at : {0, 20, 36}) {
        const ExportDocument doc = longMeeting(37, at);
        const ExportContent content(doc);
        EXPECT_THROW(JSONExport::render(content), JSONEncodingError);
        EXPECT_THROW(JSONExport::renderInParts(content, 3), JSONEncodingError) << "a bad id in turn " << at;
    }
    ExportDocument badName = longMeeting(37);
    // The name stands in the metadata, so the turns are all valid and the error must come from the
    // text around them.
    badName.metadata.name = "bad \xFF name";
    const ExportContent badNameContent(badName);
    EXPECT_THROW(JSONExport::renderInParts(badNameContent, 3), JSONEncodingError) << "outside the turns";
}

TEST(JSONExport, PartsFollowTheTurnsAndTheCores) {
    struct Case {
        std::size_t turns;
        std::size_t cores;
        std::size_t parts;
    };
    // The step from one part to two lies between 511 and 512 turns. The cores limit the result:
    // 2000 turns get 4 parts on eight cores but 2 on two. Even 100000 turns on 64 cores get 4. A
    // core count of 0, which the standard library reports when it cannot tell, counts as one.
    for (const Case& c : {Case{0, 8, 1}, Case{511, 8, 1}, Case{512, 8, 2}, Case{2000, 8, 4}, Case{2000, 2, 2},
                          Case{2000, 1, 1}, Case{2000, 0, 1}, Case{100000, 64, 4}}) {
        EXPECT_EQ(JSONExport::partsFor(c.turns, c.cores), c.parts) << c.turns << " turns on " << c.cores << " cores";
    }
}

}  // namespace JSONExportPartsTests
}  // namespace auren
