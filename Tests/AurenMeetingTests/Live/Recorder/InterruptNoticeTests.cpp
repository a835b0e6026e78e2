#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenMeeting/Live/Recorder/InterruptNotice.hpp"

namespace auren {
namespace InterruptNoticeTests {

// The command names the session the way `session recover` finds it: by ID
// only in the sessions folder the tool looks IDs up in, else by a path a
// shell takes as one word.
TEST(InterruptNotice, NamesTheSessionByIDInTheSessionsFolderElseByItsPath) {
    const std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    struct Case {
        const char* what;
        std::string folder;
        std::string sessions;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"in the sessions folder", "/data/Sessions/" + id + ".auren", "/data/Sessions", id},
        {"sessions folder written with a trailing slash", "/data/Sessions/" + id + ".auren", "/data/Sessions/", id},
        {"sessions folder written with a dot", "/data/Sessions/" + id + ".auren", "/data/./Sessions", id},
        {"another folder", "/tmp/meetings/" + id + ".auren", "/data/Sessions", "/tmp/meetings/" + id + ".auren"},
        {"sessions folder unknown", "/data/Sessions/" + id + ".auren", "", "/data/Sessions/" + id + ".auren"},
        {"a folder not named after the ID", "/data/Sessions/Other.auren", "/data/Sessions",
         "/data/Sessions/Other.auren"},
        {"a path with a blank", "/home/ann/My Meetings/" + id + ".auren", "/data/Sessions",
         "'/home/ann/My Meetings/" + id + ".auren'"},
        {"a path with a quote", "/home/ann/Ann's/" + id + ".auren", "/data/Sessions",
         "'/home/ann/Ann'\\''s/" + id + ".auren'"},
        {"a path with a dollar sign", "/tmp/$HOME/" + id + ".auren", "/data/Sessions", "'/tmp/$HOME/" + id + ".auren'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(InterruptNotice::afterAudioSaved(id, c.folder, c.sessions),
                  "Stopped before the transcript was finished; the audio is saved in " + c.folder +
                      ". Run murmel session recover " + c.named + " to finish it.");
    }
}

}  // namespace InterruptNoticeTests
}  // namespace auren
