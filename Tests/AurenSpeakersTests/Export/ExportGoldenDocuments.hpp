/*
 * Builds five fixed meetings, each aimed at a different part of the exporters, and pairs each with
 * the name of its fixture folder. The builders put together transcripts, projections and documents
 * from the shared test records, then set on the finished document what those helpers take no
 * argument for, such as the run, the summary or the meeting name. goldenCases gathers them for the
 * tests that compare rendered bytes. A change to a value here, or to a default in the shared
 * helpers, can change the expected files.
 */
#pragma once

// The meetings whose exports are kept byte for byte under
// Tests/Fixtures/exports/<case>/transcript.{md,json,txt}.

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Export/ExportTestRecords.hpp"

namespace auren::ExportGoldenDocuments {

using namespace ExportTestRecords;

// One meeting and the folder its three expected files are read from. The name must match the
// folder exactly, since the test builds the path from it.
struct GoldenCase {
    std::string name;
    ExportDocument document;
};

// No run and no projection: the segments of both tracks are the turns.
inline ExportDocument segmentsMeeting() {
    // Segments are listed by start time and do not overlap: s3 has four words from 9, so its last
    // word runs from 10.5 to 10.8, before s4 starts at 12. The word "a/b" is there for the slash,
    // which JSON output must leave unescaped.
    Transcript transcript = transcriptOf(
        "T1", {wordSegment("s1", "mic", 0, {"Good", "morning,", "everyone."}),
               wordSegment("s2", "system", 4, {"Morning!", "Can", "you", "hear", "me?"}),
               wordSegment("s3", "mic", 9, {"Yes,", "loud", "and", "clear."}),
               wordSegment("s4", "mic", 12, {"Let's", "start", "with", "a/b", "tests."})});
    return document(std::move(transcript));
}

// Overlaps, an attached interjection, two languages, three participants with
// turns (a fourth without), a run and edit counts.
inline ExportDocument projectionMeeting() {
    auto a = wordSegment("a", "mic", 0, {"Welcome", "to", "the", "review."});
    auto b = wordSegment("b", "system", 5, {"Thanks", "for", "having", "us."});
    auto c = wordSegment("c", "system", 8, {"Merci", "beaucoup."});
    auto d = wordSegment("d", "mic", 9.5, {"Right."});
    auto e = wordSegment("e", "mic", 12, {"Next", "item", "is", "the", "budget."});
    // Only c differs, so one turn of the meeting is in French. The transcript lists both languages
    // because a single one gives no languages line in Markdown and no languages key in JSON.
    a.language = b.language = d.language = e.language = "en";
    c.language = "fr";
    Transcript transcript = transcriptOf("T2", {a, b, c, d, e}, std::vector<std::string>{"en", "fr"});

    ProjectedSpeaker ada = speaker("S1", "Ada", {"c1"}, 30, 2);
    ada.profileID = "P-ADA";
    ada.provenance = LabelProvenance::userRenamed();
    ProjectedSpeaker bea = speaker("S2", "Bea (auto)", {"c2"}, 45, 2);
    // The speaker helper sets name and label to the same text. Resetting the name alone leaves the
    // label "Bea (auto)", so an exporter that mixed up the two would show it.
    bea.name = "Bea";
    bea.isAutomatic = true;
    bea.provenance = LabelProvenance::recognized(0.25, RecognitionTier::likely);
    ProjectedSpeaker cy = speaker("S3", "Cy", {"c3"}, 5, 1);
    // Twenty seconds of talk but no turns: participants are listed by turns, so Dee must stay out
    // even with more talk time than Cy.
    ProjectedSpeaker dee = speaker("S4", "Dee", {"c4"}, 20, 0);
    // Each span names a segment, its first word and the word after its last, and here covers the
    // whole segment. Turn ends follow from the word timing: t5 has five words from 12, the last
    // starts at 14 and lasts 0.3 s, which gives 14.3.
    std::vector<ProjectedTurn> shown{
        turn({.id = "t1", .speakerID = "S1", .start = 0, .end = 1.8, .spans = {{"a", 0, 4}},
              .otherClusters = {"c2"}, .overlap = true}),
        turn({.id = "t2", .speakerID = "S2", .start = 5, .end = 6.8, .spans = {{"b", 0, 4}}, .track = "system"}),
        turn({.id = "t3", .speakerID = "S2", .start = 8, .end = 8.8, .spans = {{"c", 0, 2}}, .track = "system"}),
        turn({.id = "t4", .speakerID = "S3", .start = 9.5, .end = 9.8, .spans = {{"d", 0, 1}},
              .interjection = ShortInterjection::attached("S3")}),
        turn({.id = "t5", .speakerID = "S1", .start = 12, .end = 14.3, .spans = {{"e", 0, 5}},
              .otherClusters = {"c2", "c3"}, .overlap = true, .score = 0.5}),
    };
    SpeakerProjection p = projection("R2", "T2", {ada, bea, cy, dee}, std::move(shown));
    p.appliedEditIDs = {"E1", "E2"};
    p.staleEdits = {StaleEdit{"E3", "The turn is gone."}};
    p.otherRunEditCount = 3;
    // Both arguments are moved from, so the edit fields of the projection have to be set before
    // this call.
    ExportDocument doc = document(std::move(transcript), std::move(p));
    doc.run = run("R2", "T2");
    // The run is an optional and must be assigned first, since this line reaches into it.
    doc.run->alignment.trackOffsets = {{"mic", 0}, {"system", 0.125}};
    doc.metadata.name = "Budget review";
    return doc;
}

// A summary that titles the export, with a blank key point and no actions.
inline ExportDocument summaryMeeting() {
    // The transcript ID has to equal the one in the summary below. A summary of another transcript
    // does not give the export its title.
    ExportDocument doc = document(
        transcriptOf("T3", {wordSegment("s1", std::nullopt, 2, {"We", "should", "spend", "less."})}), std::nullopt,
        {}, {}, AudioSource::microphone);
    // Unlike the summary's title, so the output shows which one was used.
    doc.metadata.name = "Meeting 2024-01-15";
    // The last value makes the title the heading of the export. The asterisks, the number sign and
    // the angle brackets are there to be escaped in Markdown, and the line break in the body gives
    // it two lines.
    doc.summary = ExportSummary{"T3",
                                "Budget *review*",
                                "We agreed on the budget.\nNext steps follow.",
                                {"Spend less", "  ", "Hire #1 <soon>"},
                                {},
                                "Local model",
                                true};
    return doc;
}

// Gaps and markers at equal times, one pause on two tracks, a marker
// without a label.
inline ExportDocument timelineMeeting() {
    // At second 10 a segment, a sleep gap and a marker start together, so the expected files fix
    // how such ties are ordered. The pause from 30 to 60 is recorded once per track. Of the two
    // markers at 65, one has no label and the other only white space.
    ExportDocument doc = document(transcriptOf("T4", {wordSegment("s1", "mic", 10, {"Before", "the", "break."}),
                                                      wordSegment("s2", "mic", 70, {"After", "the", "break."})}),
                                  std::nullopt,
                                  {{"mic", 30, 60, GapReason::paused},
                                   {"system", 30, 60, GapReason::paused},
                                   {std::nullopt, 10, 12, GapReason::sleep},
                                   {"mic", 61, 62, GapReason{"somethingNew"}}},
                                  {{10, "Start [1]"}, {65, std::nullopt}, {65, " \n "}});
    // The half second makes rounding visible: rounded to the nearest second this is 01:16, cut off
    // it is 01:15.
    doc.metadata.durationSeconds = 75.5;
    return doc;
}

// Numbers that are not finite wherever they can stand.
inline ExportDocument nonFiniteMeeting() {
    // JSON has no way to write these as numbers, and NaN compares false with everything, which
    // matters wherever times are sorted or compared.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    Transcript transcript =
        transcriptOf("T5", {wordSegment("a", "mic", 1, {"Known", "start."}), wordSegment("b", "mic", 3, {"Unknown."})});
    // The first turn has good times and an infinite score. The second has a good score but no
    // usable start or end, although its segment b starts at 3.
    std::vector<ProjectedTurn> shown{
        turn({.id = "t1", .speakerID = "S1", .start = 1, .end = 1.8, .spans = {{"a", 0, 2}}, .score = inf}),
        turn({.id = "t2", .speakerID = "S1", .start = nan, .end = nan, .spans = {{"b", 0, 1}}}),
    };
    SpeakerProjection p = projection("R5", "T5", {speaker("S1", "Ada", {"c1"}, nan, 2)}, std::move(shown));
    ExportDocument doc = document(std::move(transcript), std::move(p));
    doc.run = run("R5", "T5");
    // Both tracks get an offset that is not finite, one NaN and one negative infinity. The run
    // must already be set.
    doc.run->alignment.trackOffsets = {{"mic", nan}, {"system", -inf}};
    doc.metadata.durationSeconds = inf;
    return doc;
}

// A new entry needs a folder of the same name with all three files: a file that cannot be opened
// is read as empty text, so the comparison fails instead of being skipped. The tests of rendering
// in parts go through this list too.
inline std::vector<GoldenCase> goldenCases() {
    return {{"segments", segmentsMeeting()},
            {"projection", projectionMeeting()},
            {"summary", summaryMeeting()},
            {"timeline", timelineMeeting()},
            {"nonfinite", nonFiniteMeeting()}};
}

}  // namespace auren::ExportGoldenDocuments
