/*
 * Checks the meeting list's group titles, start and duration texts, badges and search against
 * tables of cases. Whatever depends on the day gets its calendar, locale and current moment as
 * arguments, so the results do not vary with the machine's clock or zone. `row` builds a settled
 * meeting, and a test then changes the fields its cases are about. MeetingListTexts takes those
 * three arguments once for a whole list and must give the same texts as the MeetingListFormat
 * functions that take them on each call.
 */
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListTexts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace auren {
namespace MeetingListFormatTests {

using Badge = MeetingListFormat::Badge;
using Kind = MeetingListBadge::Kind;

// Times in New York: EST (-05:00) until March 8, 2026, EDT (-04:00) after.
Date at(const char* iso) { return *ISO8601::parse(iso); }

std::unique_ptr<icu::Calendar> newYork() {
    // Must start as success: ICU functions return early when the status passed in already holds a
    // failure.
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone from createTimeZone and deletes it, so the raw pointer is not
    // freed here.
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("America/New_York")), icu::Locale("en_US"), status);
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

const icu::Locale english("en_US");
const Date now = at("2026-03-18T10:00:00-04:00");  // a Wednesday
// ICU puts a narrow no-break space before AM and PM.
const std::string am = "\u202F" "AM";
const std::string pm = "\u202F" "PM";

SessionSummary row(std::string id, std::string name, Date createdAt = now) {
    SessionSummary r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.createdAt = createdAt;
    // Complete, labelled and with a transcript is the state for which the badge test expects an
    // empty list, so a badge seen elsewhere comes from what the case changed.
    r.state = SessionState::complete;
    r.speakerState = SpeakerLabelState::labelled;
    r.transcriptID = "t1";
    return SessionSummary::naming(r, MeetingNameSource::user);
}

TEST(MeetingListFormat, DayTitlesFollowTheCalendarDaysUpToNow) {
    const auto calendar = newYork();
    struct Case {
        const char* date;
        Date now;
        const char* title;
    };
    // Midnight on March 10 less six times 86,400 seconds is 23:00 EST on March 3, so counting in
    // seconds would put the 23:30 case in This Week.
    const Date afterTheClockChange = at("2026-03-10T10:00:00-04:00");
    // Seen from March 18, This Week reaches back to midnight on the 12th, and one second earlier
    // falls under its month. A later hour of the same day is still Today, while the next day gets
    // the month title.
    const std::vector<Case> cases{
        {"2026-03-18T09:59:00-04:00", now, "Today"},
        {"2026-03-18T11:00:00-04:00", now, "Today"},
        {"2026-03-17T23:59:00-04:00", now, "Yesterday"},
        {"2026-03-17T00:00:00-04:00", now, "Yesterday"},
        {"2026-03-12T00:00:00-04:00", now, "This Week"},
        {"2026-03-11T23:59:59-04:00", now, "March 2026"},
        {"2026-03-19T09:00:00-04:00", now, "March 2026"},
        {"2025-12-24T12:00:00-05:00", now, "December 2025"},
        // Six calendar days back across the change to summer time start at
        // midnight EST, an hour later than six times 86,400 seconds.
        {"2026-03-04T00:00:00-05:00", afterTheClockChange, "This Week"},
        {"2026-03-03T23:30:00-05:00", afterTheClockChange, "March 2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeetingListFormat::groupTitle(at(c.date), c.now, *calendar, english), c.title) << c.date;
    }
    // The same moment is yesterday where the calendar's zone says so.
    UErrorCode status = U_ZERO_ERROR;
    const icu::GregorianCalendar tokyo(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("Asia/Tokyo")),
                                       english, status);
    // In Tokyo these moments are 22:00 and 23:00 on March 18, so they share a day there too.
    EXPECT_EQ(MeetingListFormat::groupTitle(at("2026-03-18T09:00:00-04:00"), now, tokyo, english), "Today");
    // The two moments are 23.5 hours apart, but a Tokyo midnight lies between them, and that
    // decides the title.
    EXPECT_EQ(MeetingListFormat::groupTitle(at("2026-03-18T10:30:00+09:00"), at("2026-03-19T10:00:00+09:00"), tokyo,
                                            english),
              "Yesterday");
}

TEST(MeetingListFormat, GroupsJoinRowsOfOneTitleInInputOrder) {
    const auto calendar = newYork();
    // April stands between the two March rows, so joining only neighbouring rows would give three
    // groups. The groups themselves follow the first row of each title.
    const std::vector<SessionSummary> rows{row("m1", "March one", at("2026-03-02T09:00:00-05:00")),
                                           row("a1", "April", at("2026-04-07T09:00:00-04:00")),
                                           row("m2", "March two", at("2026-03-20T09:00:00-04:00"))};
    // June 1 is far enough from the rows that they all get month titles.
    const auto groups = MeetingListFormat::groups(rows, at("2026-06-01T12:00:00-04:00"), *calendar, english);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (MeetingListFormat::Group{"March 2026", {rows[0], rows[2]}}));
    EXPECT_EQ(groups[1], (MeetingListFormat::Group{"April 2026", {rows[1]}}));
    EXPECT_TRUE(MeetingListFormat::groups({}, now, *calendar, english).empty());

    // Months meet at local midnight, not at midnight UTC.
    const std::vector<SessionSummary> edges{row("e1", "Last", at("2026-03-31T23:59:59-04:00")),
                                            row("e2", "First", at("2026-04-01T00:00:00-04:00")),
                                            row("e3", "Late", at("2026-03-31T22:00:00-04:00"))};
    const auto edgeGroups = MeetingListFormat::groups(edges, at("2026-06-01T12:00:00-04:00"), *calendar, english);
    ASSERT_EQ(edgeGroups.size(), 2u);
    EXPECT_EQ(edgeGroups[0], (MeetingListFormat::Group{"March 2026", {edges[0], edges[2]}}));
    EXPECT_EQ(edgeGroups[1], (MeetingListFormat::Group{"April 2026", {edges[1]}}));
}

TEST(MeetingListFormat, StartTextsDependOnTheDayAndTheYear) {
    const auto calendar = newYork();
    struct Case {
        const char* date;
        std::string detailed;
        std::string brief;
    };
    // With now on Wednesday, March 18, the 17th gets a bare time just as the 18th does. Friday the
    // 13th adds the weekday, an earlier month the date, and another year the year as well. For
    // those last two the brief text drops the time.
    const std::vector<Case> cases{
        {"2026-03-18T09:59:00-04:00", "9:59" + am, "9:59" + am},
        {"2026-03-17T21:05:00-04:00", "9:05" + pm, "9:05" + pm},
        {"2026-03-13T14:05:00-04:00", "Friday 2:05" + pm, "Fri 2:05" + pm},
        {"2026-02-03T14:05:00-05:00", "Tue, Feb 3, 2:05" + pm, "Feb 3"},
        {"2025-02-03T14:05:00-05:00", "Feb 3, 2025, 2:05" + pm, "Feb 3, 2025"},
    };
    for (const auto& c : cases) {
        // No people and no saved length are given, so the detail line consists of the start text
        // alone.
        SessionSummary r = row("r", "Sync", at(c.date));
        EXPECT_EQ(MeetingListFormat::detailLine(r, {}, now, *calendar, english), c.detailed) << c.date;
        EXPECT_EQ(MeetingListFormat::shortStart(at(c.date), now, *calendar, english), c.brief) << c.date;
    }
    // One set of texts for a whole list gives the same, whatever came before.
    MeetingListTexts texts(now, *calendar, english);
    // Going backwards puts a different kind of date before each case than the table does, and the
    // second round asks again for texts already given. State kept in `texts` from an earlier call
    // would show as a mismatch.
    for (int round = 0; round < 2; ++round) {
        for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
            EXPECT_EQ(texts.detailLine(row("r", "Sync", at(c->date)), {}), c->detailed) << c->date;
            EXPECT_EQ(texts.shortStart(at(c->date)), c->brief) << c->date;
            EXPECT_EQ(texts.groupTitle(at(c->date)),
                      MeetingListFormat::groupTitle(at(c->date), now, *calendar, english))
                << c->date;
        }
    }
}

TEST(MeetingListFormat, DetailLineAddsDurationFromOneSecondAndPeople) {
    const auto calendar = newYork();
    struct Case {
        double savedSeconds;
        std::vector<std::string> people;
        std::string expected;
    };
    const std::string start = "9:59" + am;
    // Below one second, or with NaN, the duration is left out together with its separator, so 0
    // seconds with Ann gives the start, one dot and Ann. 3725 seconds are 1 h 2 min 5 s; the
    // minutes are padded to two digits after an hour and the seconds dropped.
    const std::vector<Case> cases{
        {0.9, {}, start},
        {std::numeric_limits<double>::quiet_NaN(), {}, start},
        {1.0, {}, start + " \u00B7 1 s"},
        {3725, {"Ann", "Bo", "Cy", "Di"}, start + " \u00B7 1 h 02 min \u00B7 Ann, Bo and 2 others"},
        {0, {"Ann"}, start + " \u00B7 Ann"},
    };
    for (const auto& c : cases) {
        SessionSummary r = row("r", "Sync", at("2026-03-18T09:59:00-04:00"));
        r.savedSeconds = c.savedSeconds;
        EXPECT_EQ(MeetingListFormat::detailLine(r, c.people, now, *calendar, english), c.expected) << c.savedSeconds;
    }
}

TEST(MeetingListFormat, DurationTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are rounded first: 59.4 stays 59 s, while 59.5 becomes 60 and so 1 min. From a
    // minute on the rest is cut, so 3599 is 59 min and not an hour. Negative, infinite and NaN
    // values read 0 s. 1e9 seconds are 277777 h and 2800 s, which is 46 min, and 1e12 gives the
    // same text because long durations are capped.
    const std::vector<Case> cases{
        {0, "0 s"},        {59.4, "59 s"},         {59.5, "1 min"},           {3599, "59 min"},
        {3600, "1 h 00 min"}, {3725, "1 h 02 min"}, {36000, "10 h 00 min"},     {-5, "0 s"},
        {inf, "0 s"},      {-inf, "0 s"},          {std::nan(""), "0 s"},     {1e12, "277777 h 46 min"},
        {1e9, "277777 h 46 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(MeetingListFormat::duration(c.seconds), c.text) << c.seconds;
}

TEST(MeetingListFormat, PeopleTexts) {
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> text;
    };
    // Up to three names are written out; from four on, the first two are followed by a count of
    // the rest, which is therefore at least 2 and needs no singular. Repeated names are kept and
    // counted: twelve entries give two names and 10 others. No names give no value, not an empty
    // text.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"Ann"}, "Ann"},
        {{"Ann", "Bo"}, "Ann and Bo"},
        {{"Ann", "Bo", "Cy"}, "Ann, Bo and Cy"},
        {{"Ann", "Bo", "Cy", "Di"}, "Ann, Bo and 2 others"},
        {{"Ann", "Ann", "Cy", "Di", "Ed", "Flo", "Gus", "Hal", "Ida", "Jo", "Kai", "Lu"}, "Ann, Ann and 10 others"},
    };
    for (const auto& c : cases) EXPECT_EQ(MeetingListFormat::peopleText(c.names), c.text) << c.names.size();
}

TEST(MeetingListFormat, BadgesInTheirOrder) {
    struct Case {
        std::string name;
        SessionSummary row;
        std::optional<LiveMeetingPhase> phase;
        // No value means that no work is going on, while an empty string means work without a
        // text: it adds no badge of its own but still affects the others.
        std::optional<std::string> working;
        bool echoNotRemoved;
        std::vector<Badge> expected;
    };
    // Carries several problems at once, so a case built on it shows which badges a live phase or
    // running work holds back.
    SessionSummary troubled = row("r", "Sync");
    troubled.state = SessionState::failed;
    troubled.audioDeleted = true;
    troubled.speakerState = SpeakerLabelState::failed;
    troubled.languageWork = LanguageWork{{"fr"}, false, true};
    SessionSummary notLabelled = row("r", "Sync");
    notLabelled.speakerState = SpeakerLabelState::notLabelled;
    // Without a transcript the missing labels are not reported, so this row expects no badge where
    // `notLabelled` expects a note.
    SessionSummary withoutTranscript = notLabelled;
    withoutTranscript.transcriptID.reset();
    SessionSummary labelling = row("r", "Sync");
    labelling.state = SessionState::processing;
    labelling.speakerState = SpeakerLabelState::running;
    // Starting, recording, paused and saving replace the row's own badges, and the echo flag is
    // ignored then. Work text comes before the processing badge and takes the place of the one for
    // labelling.
    const std::vector<Case> cases{
        {"recording with work: the live badges only", troubled, LiveMeetingPhase::recording, "Tidying",
         true, {{"\u25CF Recording", Kind::live}, {"Tidying", Kind::progress}}},
        {"paused", troubled, LiveMeetingPhase::paused, std::nullopt, true, {{"\u25CF Paused", Kind::paused}}},
        {"starting", troubled, LiveMeetingPhase::starting, "", true, {{"Starting\u2026", Kind::progress}}},
        {"saving", row("r", "Sync"), LiveMeetingPhase::saving, std::nullopt, false, {{"Saving\u2026", Kind::progress}}},
        {"every problem, no work",
         troubled,
         std::nullopt,
         std::nullopt,
         true,
         {{"Failed", Kind::warning},
          {"No audio", Kind::note},
          {"Speaker labels failed", Kind::warning},
          {"Language missing", Kind::warning},
          {"Echo not removed", Kind::warning}}},
        {"a saved recorder counts for nothing", troubled, LiveMeetingPhase::saved, std::nullopt, false,
         {{"Failed", Kind::warning}, {"No audio", Kind::note}, {"Speaker labels failed", Kind::warning},
          {"Language missing", Kind::warning}}},
        {"empty work text drops speakers and echo", troubled, std::nullopt, "", true,
         {{"Failed", Kind::warning}, {"No audio", Kind::note}, {"Language missing", Kind::warning}}},
        {"work text", labelling, std::nullopt, "Summarizing", false,
         {{"Summarizing", Kind::progress}, {"Processing", Kind::progress}}},
        {"labelling", labelling, std::nullopt, std::nullopt, false,
         {{"Processing", Kind::progress}, {"Labelling speakers\u2026", Kind::progress}}},
        {"not labelled", notLabelled, std::nullopt, std::nullopt, false, {{"Speakers not labelled", Kind::note}}},
        {"not labelled without a transcript", withoutTranscript, std::nullopt, std::nullopt, false, {}},
        {"settled and complete", row("r", "Sync"), LiveMeetingPhase::saved, std::nullopt, false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeetingListFormat::badges(c.row, c.phase, c.working, c.echoNotRemoved), c.expected) << c.name;
    }
}

TEST(MeetingListFormat, SearchFindsEveryWordInAnyFieldIgnoringCaseAndAccents) {
    SessionSummary r = row("r", "Meeting");
    r.nameSource = MeetingNameSource::defaultName;
    r.transcriptID = "t2";
    // Made for an older transcript: the row shows its name, the record is still searched.
    r.generatedSummary =
        MeetingSummaryRecord{.transcriptID = "t1",
                             .title = "Budget review",
                             .summary = "Numbers for the café",
                             .points = {"Hire Zoë"},
                             .actions = {"Send invoice"}};
    // Makes sure the record's title is not the displayed one, so a hit for "budget" can come only
    // from searching the record itself.
    ASSERT_EQ(r.displayTitle(), "Meeting");
    const std::vector<std::string> people{"Ann Lee", "Bo"};
    struct Case {
        const char* query;
        bool matches;
    };
    // The query is split at white space, including U+3000 and U+00A0, and each word may be found
    // in a different field: "invoice lee" matches an action and a person. A query with no words
    // matches. A hyphen does not split, so "ann-lee" is looked up whole and not found.
    const std::vector<Case> cases{
        {"", true},
        {"  \t\u3000 ", true},
        {"budget", true},
        {"CAFÉ", true},
        {"ZOE", true},
        {"invoice lee", true},
        {"lee invoice", true},
        {"review\u00A0meeting", true},
        {"budget absent", false},
        {"ann-lee", false},
        {"draft", false},
        {"bobudget", false},  // fields never run into each other
    };
    for (const auto& c : cases) EXPECT_EQ(MeetingListFormat::matches(r, people, c.query), c.matches) << c.query;

    // The unaccented name must match an accented query in both spellings: e followed by U+0301 and
    // the single letter U+00C9.
    SessionSummary plain = row("p", "cafe Meeting");
    EXPECT_TRUE(MeetingListFormat::matches(plain, {}, "Cafe\u0301"));
    EXPECT_TRUE(MeetingListFormat::matches(plain, {}, "CAFÉ"));
    EXPECT_FALSE(MeetingListFormat::matches(plain, {}, "budget"));
}

TEST(MeetingListFormat, TitlesChangedOnlyAmongTheGivenIds) {
    std::vector<SessionSummary> rows{row("a", "Alpha"), row("b", "Beta"), row("c", "Gamma"), row("d", "Caf\u00E9")};
    // "c" is missing here and "gone" is missing from the rows, so neither is reported. "d" holds
    // the same title with its accent as a separate mark, which counts as equal, leaving "b" as the
    // one change.
    const std::map<std::string, std::string> before{
        {"a", "Alpha"}, {"b", "Old beta"}, {"d", "Cafe\u0301"}, {"gone", "Gone"}};
    EXPECT_EQ(MeetingListFormat::titlesChanged(before, rows), std::vector<std::string>{"b"});
    EXPECT_TRUE(MeetingListFormat::titlesChanged({}, rows).empty());
}

}  // namespace MeetingListFormatTests
}  // namespace auren
