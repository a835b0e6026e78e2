/*
 * Checks what becomes of the list of readings at launch, at quit and after a deletion that failed.
 * A table row describes its readings by name, state and minute; Readings makes entries from them
 * under random ids and remembers which id belongs to which name. The row's operation calls the
 * policy function and turns its outcome into short strings, which are compared with the expected
 * ones. Ids in a resume list are translated back to names, so the same Readings object has to make
 * the entries and read the result.
 */
#include "AurenContent/ReadingLibrary/ReadingLaunchPolicy.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace auren {
namespace ReadingLaunchPolicyTests {

using State = ReadingEntry::State;

// One reading of a case: its name is its title, its creation time a minute
// count.
struct Given {
    std::string name;
    State state;
    int minute = 0;
    bool resumeOnLaunch = false;
    std::optional<bool> deletePending{};
};

// Holds the link between names and random ids for one case. An id made by another Readings object
// is unknown here.
struct Readings {
    std::map<std::string, UUID> ids;

    ReadingEntry make(const Given& given) {
        // try_emplace keeps the id a name got first, so making a reading again under the same name
        // gives the same id. Two different readings of one case therefore need different names.
        const UUID id = ids.try_emplace(given.name, UUID::random()).first->second;
        ReadingEntry entry = ReadingEntry::make(id, dateFromUnixSeconds(1'718'000'000 + 60 * given.minute),
                                                ReadingSource::web("https://example.org/" + given.name), std::nullopt, 1);
        // described() starts with the title, so it is set to the bare name that the expected texts
        // use.
        entry.title = given.name;
        entry.state = given.state;
        entry.resumeOnLaunch = given.resumeOnLaunch;
        entry.deletePending = given.deletePending;
        return entry;
    }
    std::vector<ReadingEntry> make(const std::vector<Given>& givens) {
        std::vector<ReadingEntry> entries;
        for (const Given& given : givens) entries.push_back(make(given));
        return entries;
    }
    std::string nameOf(const UUID& id) const {
        for (const auto& [name, known] : ids)
            if (known == id) return name;
        // An unknown id turns into a text that no case expects, so it shows up as a failed
        // comparison.
        return "?";
    }
};

// "title state [resume] [delete] [: message]".
std::string described(const ReadingEntry& entry) {
    std::string text = entry.title + " " + std::string(ReadingEntry::stateName(entry.state));
    if (entry.resumeOnLaunch) text += " resume";
    // Three outcomes: no value prints nothing, true prints "delete" and false prints "kept". This
    // lets a case tell a cleared mark from one set to false.
    if (entry.deletePending) text += *entry.deletePending ? " delete" : " kept";
    if (entry.outputAside) text += " aside " + *entry.outputAside;
    if (entry.message) text += ": " + *entry.message;
    return text;
}

std::vector<std::string> described(const std::vector<ReadingEntry>& entries) {
    std::vector<std::string> texts;
    for (const ReadingEntry& entry : entries) texts.push_back(described(entry));
    return texts;
}

// One shape for the outcome of launch, quit and a failed deletion, so that they share a table.
// Quit and a failed deletion leave the last two lists empty.
struct Result {
    std::vector<std::string> entries;
    std::vector<std::string> resume;
    std::vector<std::string> deletions;

    bool operator==(const Result&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Result. Without it a failed comparison would print the raw bytes of the object.
void PrintTo(const Result& result, std::ostream* out) {
    const auto list = [&](const char* label, const std::vector<std::string>& items) {
        *out << label << " [";
        for (const std::string& item : items) *out << "\"" << item << "\" ";
        *out << "] ";
    };
    list("entries", result.entries);
    list("resume", result.resume);
    list("deletions", result.deletions);
}

TEST(ReadingLaunchPolicy, LaunchAndQuit) {
    using Operation = std::function<Result(Readings&, std::vector<ReadingEntry>)>;
    const auto names = [](const Readings& readings, const std::vector<UUID>& ids) {
        std::vector<std::string> result;
        for (const UUID& id : ids) result.push_back(readings.nameOf(id));
        return result;
    };
    // The returned function is called after this lambda has ended, so it copies names and
    // writable; a reference to the parameter would dangle.
    const auto launch = [names](bool writable) -> Operation {
        return [names, writable](Readings& readings, std::vector<ReadingEntry> entries) {
            const ReadingLibrary::LaunchPlan plan =
                ReadingLibrary::launchPlan({.entries = std::move(entries), .writable = writable});
            return Result{described(plan.entries), names(readings, plan.resume), described(plan.deletions)};
        };
    };
    const auto quit = [](bool keep) -> Operation {
        return [keep](Readings&, std::vector<ReadingEntry> entries) {
            return Result{described(ReadingLibrary::forQuit(std::move(entries), keep)), {}, {}};
        };
    };
    // Handles the first reading of the row and ignores others. An empty row would throw from at().
    const auto failedDelete = [](std::optional<std::string> aside) -> Operation {
        return [aside](Readings&, std::vector<ReadingEntry> entries) {
            return Result{
                {described(ReadingLibrary::afterFailedDelete(entries.at(0), "The file could not be removed.", aside))},
                {},
                {}};
        };
    };
    // The notes come from the library itself, so rewording them does not break the cases. Launch
    // and quit each have their own constant for a reading they stop.
    const std::string quitWhileMaking(ReadingLibrary::quitWhileMaking);
    const std::string stoppedAtQuit(ReadingLibrary::stoppedAtQuit);

    // In the first row the readings being made have minutes 2 and 5, the waiting ones 1 and 3. The
    // resume order is therefore made-early, made-late, waited-early, waited-late, although minute
    // 1 is the oldest. The entries themselves keep their list order. Resumed readings become
    // queued and lose their mark, while the finished one keeps its mark and is not resumed.
    const struct {
        const char* name;
        std::vector<Given> entries;
        Operation operation;
        Result expected;
    } cases[] = {
        {"the reading being made resumes first, then the waiting ones, each group oldest first",
         {{"waited-early", State::queued, 1, true},
          {"made-late", State::rendering, 5, true},
          {"waited-late", State::queued, 3, true},
          {"made-early", State::rendering, 2, true},
          {"done", State::done, 0, true}},
         launch(true),
         {{"waited-early queued", "made-late queued", "waited-late queued", "made-early queued", "done done resume"},
          {"made-early", "made-late", "waited-early", "waited-late"},
          {}}},
        {"equal creation times keep the list's order",
         {{"second", State::queued, 4, true}, {"first", State::queued, 4, true}},
         launch(true),
         {{"second queued", "first queued"}, {"second", "first"}, {}}},
        {"an unfinished reading not kept at quit is stopped at launch",
         {{"made", State::rendering, 1, false}, {"waited", State::queued, 2, false}, {"failed", State::failed, 3}},
         launch(true),
         {{"made stopped: " + quitWhileMaking, "waited stopped: " + quitWhileMaking, "failed failed"}, {}, {}}},
        {"a reading pending deletion is handed out, not resumed",
         {{"gone", State::rendering, 1, true, true}, {"kept", State::done, 2, false, false}},
         launch(true),
         {{"kept done kept"}, {}, {"gone rendering resume delete"}}},
        {"a list that cannot be saved is shown unchanged",
         {{"made", State::rendering, 1, true}, {"waited", State::queued, 2, false}, {"gone", State::done, 3, false, true}},
         launch(false),
         {{"made rendering resume", "waited queued", "gone done delete"}, {}, {}}},
        {"kept at quit: unfinished readings are marked for the next launch, state and note kept",
         {{"made", State::rendering}, {"waited", State::queued}, {"stopped", State::stopped}},
         quit(true),
         {{"made rendering resume", "waited queued resume", "stopped stopped"}, {}, {}}},
        {"not kept at quit: unfinished readings are stopped",
         {{"made", State::rendering, 0, true}, {"waited", State::queued}, {"done", State::done}},
         quit(false),
         {{"made stopped: " + stoppedAtQuit, "waited stopped: " + stoppedAtQuit, "done done"}, {}, {}}},
        {"a failed deletion of a finished reading keeps it finished and shows the problem",
         {{"done", State::done, 0, true, true}},
         failedDelete(std::string("/Books/.auren-delete-1/done.m4a")),
         {{"done done aside /Books/.auren-delete-1/done.m4a: The file could not be removed."}, {}, {}}},
        {"a failed deletion of an unfinished reading stops it",
         {{"made", State::rendering, 0, true, true}},
         failedDelete(std::nullopt),
         {{"made stopped: The file could not be removed."}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so names used in several rows do not share ids.
        Readings readings;
        std::vector<ReadingEntry> entries = readings.make(c.entries);
        EXPECT_EQ(c.operation(readings, std::move(entries)), c.expected);
    }
}

TEST(ReadingLaunchPolicy, ACancelledQuitQueuesTheKeptReadingsAgain) {
    Readings readings;
    // The second argument keeps the unfinished readings: they are marked for resuming and their
    // states stay as they were. This lets the next call still tell the reading being made from the
    // waiting one.
    const std::vector<ReadingEntry> quitting = ReadingLibrary::forQuit(
        readings.make({{"waited", State::queued, 1}, {"made", State::rendering, 2}, {"done", State::done, 3}}), true);
    const ReadingLibrary::Relaunch relaunch = ReadingLibrary::afterLaunch(quitting);
    // No text ends in "resume": the mark is used up once the reading is queued again.
    EXPECT_EQ(described(relaunch.entries), (std::vector<std::string>{"waited queued", "made queued", "done done"}));
    // Stops the test on a wrong size, because the next lines index into the list.
    ASSERT_EQ(relaunch.resume.size(), 2u);
    // The reading being made comes first although it was created a minute later than the waiting
    // one.
    EXPECT_EQ(readings.nameOf(relaunch.resume[0]), "made");
    EXPECT_EQ(readings.nameOf(relaunch.resume[1]), "waited");
}

}  // namespace ReadingLaunchPolicyTests
}  // namespace auren
