/*
 * Checks when a folder listing may be kept and when a kept one may stand in for reading the folder
 * again. All times are offsets from one fixed walk start and the folder statuses are made up in
 * memory, so the tests touch no disk and do not depend on the clock.
 */
#include "AurenMeeting/Workspace/Sessions/FolderListings.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace auren {
namespace FolderListingsTests {

using std::chrono::milliseconds;
using std::chrono::seconds;

const Date walkStart = dateFromUnixSeconds(1'700'000'000);

// Rounds down instead of toward zero, so the nanosecond part is never negative: half a second
// before the epoch becomes -1 s plus 500,000,000 ns. The remainder's count is used as nanoseconds,
// which relies on Date ticking in them.
timespec at(Date date) {
    const auto since = date.time_since_epoch();
    const auto whole = std::chrono::floor<seconds>(since);
    return timespec{static_cast<time_t>(whole.count()), static_cast<long>((since - whole).count())};
}

// Fills in the directory type, the identity and the two times; every other field stays zero.
struct stat folderStatus(std::uint64_t device, std::uint64_t inode, Date modified, Date changed) {
    struct stat status {};
    status.st_mode = S_IFDIR | 0700;
    status.st_dev = device;
    status.st_ino = inode;
    status.st_mtim = at(modified);
    status.st_ctim = at(changed);
    return status;
}

TEST(FolderListings, aListingIsKeptOnlyWhenItsFolderChangedWellBeforeTheWalk) {
    struct Case {
        const char* label;
        Date changed;
        bool kept;
    };
    // The margin is three seconds and the limit is strict: a change 3.001 s before the walk
    // settles, one exactly 3 s before does not.
    const Case cases[] = {
        {"changed an hour before", walkStart - seconds(3600), true},
        {"changed just over the margin before", walkStart - seconds(3) - milliseconds(1), true},
        {"changed exactly the margin before", walkStart - seconds(3), false},
        {"changed a second before", walkStart - seconds(1), false},
        {"changed as the walk began", walkStart, false},
        {"changed after the walk began", walkStart + seconds(5), false},
    };
    for (const auto& testCase : cases) {
        const auto status = folderStatus(1, 2, testCase.changed, testCase.changed);
        EXPECT_EQ(FolderListings::settles(status, walkStart), testCase.kept) << testCase.label;
    }
}

TEST(FolderListings, keptNamesServeOnlyTheSameFolderWithBothTimesUnchanged) {
    const Date modified = walkStart - seconds(100);
    const Date changed = walkStart - seconds(50);
    // The entries are deliberately out of inode order, and inode 10 occurs on two devices, so a
    // lookup must match device and inode together: device 2 has to give "d", not "c".
    const FolderListings listings({
        {1, 20, at(modified), at(changed), walkStart, {"a", "b"}},
        {1, 10, at(modified), at(changed), walkStart, {"c"}},
        {2, 10, at(modified), at(changed), walkStart, {"d"}},
    });
    struct Case {
        const char* label;
        struct stat status;
        Date laterWalk;
        const char* firstName;  // null: nothing kept serves
    };
    // A listing serves a walk that begins at the very moment it was kept, but not one that began a
    // millisecond earlier. Either time moving by itself, even backwards, is enough to reject it.
    const Case cases[] = {
        {"same folder, same times", folderStatus(1, 20, modified, changed), walkStart + seconds(1), "a"},
        {"same inode on another device", folderStatus(2, 10, modified, changed), walkStart, "d"},
        {"entry added: both times moved", folderStatus(1, 20, walkStart, walkStart), walkStart + seconds(1), nullptr},
        {"only the change time moved", folderStatus(1, 20, modified, changed + milliseconds(1)), walkStart, nullptr},
        {"only the modification time moved", folderStatus(1, 20, modified - seconds(1), changed), walkStart, nullptr},
        {"another folder", folderStatus(1, 30, modified, changed), walkStart, nullptr},
        {"a walk begun before the listing was kept", folderStatus(1, 20, modified, changed),
         walkStart - milliseconds(1), nullptr},
    };
    for (const auto& testCase : cases) {
        const auto* found = listings.find(testCase.status, testCase.laterWalk);
        if (testCase.firstName == nullptr) {
            EXPECT_EQ(found, nullptr) << testCase.label;
        } else {
            // Stops before the dereference below when nothing was found.
            ASSERT_NE(found, nullptr) << testCase.label;
            EXPECT_EQ(found->names.front(), testCase.firstName) << testCase.label;
        }
    }
}

}  // namespace FolderListingsTests
}  // namespace auren
