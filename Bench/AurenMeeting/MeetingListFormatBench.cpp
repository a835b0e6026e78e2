// Grouping 5,000 meeting-list rows into day groups and searching them for a
// two-word query, as one refresh of the list does. The bound is a plain loop
// that formats each row's date once with one ICU date format made
// beforehand. Target: ours within 2x.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"

namespace {

// Times one refresh over a fixed set of synthetic rows, then the bound's date formatting over the
// same rows. Both benchmarks fetch rows, calendar and locale from one static input before their
// loop starts, so building it is not timed. Row i and people entry i describe the same meeting, so
// the two vectors must grow together.
constexpr int rowCount = 5000;
const auren::Date benchNow = auren::dateFromUnixSeconds(1'773'835'200);  // 2026-03-18 12:00 UTC

struct MeetingListBenchInput {
    std::vector<auren::SessionSummary> rows;
    std::vector<std::vector<std::string>> people;
    std::unique_ptr<icu::Calendar> calendar;
    icu::Locale locale{"en_US"};

    MeetingListBenchInput() {
        UErrorCode status = U_ZERO_ERROR;
        // The calendar adopts the raw zone pointer and deletes it. The zone moves the day's edge:
        // row 3 lies 10.5 hours back, at 01:30 UTC on 18 March but 21:30 on 17 March in New York.
        calendar = std::make_unique<icu::GregorianCalendar>(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("America/New_York")), locale, status);
        const std::vector<std::string> topics{"Weekly sync", "Budget review", "Café planning", "Hiring loop",
                                              "Design critique", "Roadmap", "Incident review"};
        for (int i = 0; i < rowCount; ++i) {
            auren::SessionSummary row;
            row.id = "row-" + std::to_string(i);
            row.name = topics[static_cast<std::size_t>(i) % topics.size()] + " " + std::to_string(i);
            // One meeting every 3.5 hours back from now: about two years.
            row.createdAt = benchNow - std::chrono::seconds(static_cast<std::int64_t>(i) * 12'600);
            row.transcriptID = "t";
            // Rows 0, 3, 6 up to 4998 (1,667 of them) carry a summary; no other row holds both Zoë
            // and café.
            if (i % 3 == 0) {
                row.generatedSummary = auren::MeetingSummaryRecord{
                    .transcriptID = "t",
                    .title = "Notes " + std::to_string(i),
                    .summary = "What was said about the numbers and the next release.",
                    .points = {"Ship the draft", "Ask Zoë about the café"},
                    .actions = {"Send the invoice"}};
            }
            rows.push_back(auren::SessionSummary::naming(row));
            people.push_back({"Ann Lee", "Bo Chen", "Élodie Martin"});
        }
    }
};

const MeetingListBenchInput& meetingListBenchInput() {
    static const MeetingListBenchInput input;
    return input;
}

void BM_MeetingListGroupsAndMatchesOurs(benchmark::State& state) {
    const auto& input = meetingListBenchInput();
    for (auto _ : state) {
        auto groups = auren::MeetingListFormat::groups(input.rows, benchNow, *input.calendar, input.locale);
        std::int64_t found = 0;
        for (std::size_t i = 0; i < input.rows.size(); ++i) {
            // The query has no accents while the rows hold Café, café and Zoë, so a hit needs
            // accents folded, and for Zoë case too.
            found += auren::MeetingListFormat::matches(input.rows[i], input.people[i], "cafe zoe") ? 1 : 0;
        }
        benchmark::DoNotOptimize(groups);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MeetingListGroupsAndMatchesOurs)->Unit(benchmark::kMillisecond);

void BM_MeetingListGroupsAndMatchesBoundFormat(benchmark::State& state) {
    const auto& input = meetingListBenchInput();
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8("MMMM y"), input.locale, status);
    // This copies the calendar, so the shared one stays untouched. Without it the format would use
    // the process's default time zone, and a row near a month's end could get another month's
    // name.
    format.setCalendar(*input.calendar);
    for (auto _ : state) {
        std::int64_t length = 0;
        for (const auto& row : input.rows) {
            // A new string for each row, as format appends; a reused one would count earlier rows'
            // text again.
            icu::UnicodeString text;
            // ICU dates are milliseconds since 1970: row 1, at 1,773,822,600 seconds, becomes
            // 1,773,822,600,000 and formats as "March 2026".
            const auto milliseconds =
                std::chrono::floor<std::chrono::milliseconds>(row.createdAt.time_since_epoch()).count();
            format.format(static_cast<UDate>(milliseconds), text);
            length += text.length();
        }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_MeetingListGroupsAndMatchesBoundFormat)->Unit(benchmark::kMillisecond);

}  // namespace
