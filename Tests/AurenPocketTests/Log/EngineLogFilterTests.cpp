/*
 * Checks the log filter in two ways: by asking isQuiet() about single lines, and by installing a
 * filter on a descriptor and comparing the bytes written to it with those that reach the file
 * behind it. FilteredFile supplies that descriptor and a second way to the same file for reading
 * back. A test with an installed filter calls finish() before it reads the output. EngineLogSystem
 * holds the system calls as replaceable functions, which lets tests count them or make them fail.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "AurenPocket/Log/EngineLogFilter.hpp"
#include "AurenPocket/Log/EngineLogLine.hpp"

namespace auren {
namespace EngineLogFilterTests {

// Time and tag are fixed so that level and message alone vary: engineLine("WARN", "slow") gives
// "[12:00:00.000] [WARN] [pocket.model] slow" and a newline.
std::string engineLine(const std::string& level, const std::string& message) {
    return "[12:00:00.000] [" + level + "] [pocket.model] " + message + "\n";
}

TEST(EngineLogFilter, JudgesLinesByLevelBeforeTheFirstEngineTag) {
    struct Case {
        std::string line;
        bool quiet;
    };
    // A line is quiet when DEBUG, INFO or NOTICE stands in front of its first pocket tag. Lines
    // without that tag pass whatever their level, and a level quoted later in the message changes
    // nothing, as the two "see" lines show in both directions. The match is case-sensitive.
    const std::vector<Case> cases = {
        {engineLine("DEBUG", "loading"), true},
        {engineLine("INFO", "loaded"), true},
        {engineLine("NOTICE", "ready"), true},
        {engineLine("WARN", "slow"), false},
        {engineLine("ERROR", "failed"), false},
        {engineLine("FAULT", "broken"), false},
        {"[12:00:00.000] [DEBUG] something else\n", false},
        {"plain text\n", false},
        {"[12:00:00.000] [WARN] [pocket.model] see [DEBUG] [pocket.x]\n", false},
        {"[12:00:00.000] [INFO] [pocket.model] see [ERROR] [pocket.x]\n", true},
        {"[debug] [pocket.model] lower case\n", false},
    };
    for (const Case& each : cases) EXPECT_EQ(EngineLogFilter::isQuiet(each.line), each.quiet) << each.line;
}

TEST(EngineLogFilter, JudgesTheEnginesOwnLinesByTheirLevel) {
    using Level = EngineLogLine::Level;
    struct Row {
        Level level;
        bool quiet;
    };
    for (const Row row : {Row{Level::debug, true}, Row{Level::info, true}, Row{Level::notice, true},
                          Row{Level::warn, false}, Row{Level::error, false}, Row{Level::fault, false}}) {
        // 45'296'789 milliseconds are 12 h 34 min 56.789 s. The message quotes [DEBUG] so that a
        // filter judging by the message would wrongly drop the warn, error and fault rows.
        const std::string line = EngineLogLine::format(45'296'789, row.level, "ggml", "message [DEBUG]");
        EXPECT_EQ(EngineLogFilter::isQuiet(line), row.quiet) << line;
    }
    EXPECT_EQ(EngineLogLine::format(45'296'789, Level::warn, "flow", "slow"),
              "[12:34:56.789] [WARN] [pocket.flow] slow\n");
    // ggml's own lines end with a newline already; a day wraps round.
    EXPECT_EQ(EngineLogLine::format(86'400'001, Level::info, "ggml", "loaded\n"),
              "[00:00:00.001] [INFO] [pocket.ggml] loaded\n");
}

// A descriptor on a temporary file, filtered; `output()` reads what reached the file.
struct FilteredFile {
    // Keeps its own descriptor on the file, so the output stays readable while `descriptor` is
    // redirected. It must be declared before `descriptor`, which is duplicated from it.
    std::FILE* target = std::tmpfile();
    int descriptor = ::dup(fileno(target));

    ~FilteredFile() {
        ::close(descriptor);
        std::fclose(target);
    }

    // Returns void because ASSERT_GT needs that; a failed assertion leaves this function but not
    // the calling test.
    void write(const std::string& bytes) const {
        std::size_t done = 0;
        // One ::write may take fewer bytes than asked, so the rest is sent again from where it
        // stopped.
        while (done < bytes.size()) {
            const ssize_t count = ::write(descriptor, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(count, 0);
            done += static_cast<std::size_t>(count);
        }
    }

    std::string output() const {
        std::string result;
        char buffer[4096];
        ssize_t count = 0;
        off_t offset = 0;
        // Duplicated descriptors share one file offset. pread takes its own offset and leaves the
        // shared one alone, so a later write still lands at the end of the file.
        while ((count = ::pread(fileno(target), buffer, sizeof buffer, offset)) > 0) {
            result.append(buffer, static_cast<std::size_t>(count));
            offset += count;
        }
        return result;
    }
};

TEST(EngineLogFilter, PassesEverythingButQuietEngineLinesByteForByte) {
    FilteredFile file;
    auto filter = EngineLogFilter::install(file.descriptor);
    ASSERT_NE(filter, nullptr);
    // At 40 KiB the line is too long for one atomic pipe write, so it may reach the filter in
    // pieces and must still come out whole.
    const std::string longLine = "[12:00:00.000] [WARN] [pocket.model] " + std::string(40 * 1024, 'x') + "\n";
    // These bytes are not valid UTF-8 and the bracket never closes, so the line must pass
    // unchanged.
    const std::string invalid = std::string("bytes \xFF\xFE\xC3 [DEBUG\n");
    // No newline ever completes this line, so it has to come out when the filter finishes. It is
    // written last for that reason.
    const std::string lastWithoutNewline = "[12:00:00.000] [ERROR] [pocket.model] no newline";
    file.write(engineLine("DEBUG", "dropped"));
    file.write(longLine);
    file.write(engineLine("INFO", "dropped") + engineLine("WARN", "kept"));
    file.write(invalid);
    file.write(engineLine("NOTICE", "dropped"));
    file.write(lastWithoutNewline);
    filter->finish();
    EXPECT_EQ(file.output(), longLine + engineLine("WARN", "kept") + invalid + lastWithoutNewline);

    // Restored: the descriptor writes to its target directly again, unfiltered.
    const std::string before = file.output();
    // A DEBUG engine line would be dropped if the filter were still in place, so its arrival
    // proves the restoration.
    file.write(engineLine("DEBUG", "after"));
    EXPECT_EQ(file.output(), before + engineLine("DEBUG", "after"));
}

TEST(EngineLogFilter, FinishFromTwoThreadsRestoresOnce) {
    FilteredFile file;
    EngineLogSystem system = EngineLogSystem::live();
    int restores = 0;
    // Copied before the member is replaced, so that the counting wrapper calls the real redirect
    // and not itself.
    const auto liveRedirect = system.redirect;
    system.redirect = [&restores, liveRedirect](int from, int onto) {
        ++restores;
        return liveRedirect(from, onto);
    };
    auto filter = EngineLogFilter::install(file.descriptor, system);
    ASSERT_NE(filter, nullptr);
    file.write(engineLine("WARN", "kept"));
    // Two calls may overlap here, and a third follows once both are done. The count is read after
    // join(), when no other thread can still change it.
    std::thread other([&] { filter->finish(); });
    filter->finish();
    other.join();
    filter->finish();
    EXPECT_EQ(restores, 2);  // the redirection onto the pipe, and one restoration
    EXPECT_EQ(file.output(), engineLine("WARN", "kept"));
}

TEST(EngineLogFilter, AFailedSetUpLeavesTheDescriptorAndClosesWhatItOpened) {
    enum class Failing { pipe, duplicate, redirect };
    for (const Failing failing : {Failing::pipe, Failing::duplicate, Failing::redirect}) {
        FilteredFile file;
        EngineLogSystem system = EngineLogSystem::live();
        // Descriptors handed out by the replaced calls, to be matched against those closed. Equal
        // lists mean no leak, no double close and no closing of the caller's own descriptor.
        std::vector<int> opened;
        std::vector<int> closed;
        const EngineLogSystem live = EngineLogSystem::live();
        system.pipe = [&](int (&ends)[2]) {
            if (failing == Failing::pipe) {
                errno = EMFILE;
                return -1;
            }
            const int result = live.pipe(ends);
            opened.push_back(ends[0]);
            opened.push_back(ends[1]);
            return result;
        };
        system.duplicate = [&](int descriptor) {
            if (failing == Failing::duplicate) {
                errno = EMFILE;
                return -1;
            }
            const int result = live.duplicate(descriptor);
            opened.push_back(result);
            return result;
        };
        // Fails in every round, so the `redirect` case needs no branch of its own and installation
        // cannot succeed in the other two either.
        system.redirect = [&](int, int) {
            errno = EBADF;
            return -1;
        };
        system.close = [&](int descriptor) {
            closed.push_back(descriptor);
            return live.close(descriptor);
        };
        EXPECT_EQ(EngineLogFilter::install(file.descriptor, system), nullptr);
        // Sorted because the order of closing does not matter, just which descriptors were closed
        // and how often.
        std::sort(opened.begin(), opened.end());
        std::sort(closed.begin(), closed.end());
        EXPECT_EQ(closed, opened) << static_cast<int>(failing);
        // A line that a working filter would drop shows that the descriptor still leads straight
        // to the file.
        file.write(engineLine("DEBUG", "unfiltered"));
        EXPECT_EQ(file.output(), engineLine("DEBUG", "unfiltered")) << static_cast<int>(failing);
    }
}

}  // namespace EngineLogFilterTests
}  // namespace auren
