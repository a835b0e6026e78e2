// A change of the history killed between setting the audio aside and
// rewriting the history leaves dictations listed whose audio is set aside:
// the next command that reads the audio brings it back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "AurenStorage/UserStores/DictationHistoryStore.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace HistoryInterruptedRemovalTests {

namespace fs = std::filesystem;

// Runs the same check for each of three changes that set audio aside: a forked child makes the
// change and is stopped halfway, then the parent looks at the folder it left and settles it.
TEST(HistoryInterruptedRemoval, AudioSetAsideByAKilledChangeComesBackWhileItsDictationIsListed) {
    const struct {
        const char* name;
        std::function<void(const DictationHistoryStore&, const UUID&)> change;
    } cases[] = {
        {"clear", [](const DictationHistoryStore& store, const UUID&) { store.clear(testsupport::historyNow); }},
        {"remove", [](const DictationHistoryStore& store, const UUID& id) { store.remove(id); }},
        {"remove all audio",
         [](const DictationHistoryStore& store, const UUID&) { store.removeAllAudio(testsupport::historyNow); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TemporaryFolder temp;
        const DictationHistoryStore store(temp / "History", testsupport::testEnv());
        auto record = testsupport::makeRecord(testsupport::daysAgo(1));
        record.audio = DictationRecord::Audio(DictationRecord::Audio::fileName(record.id), 1);
        fs::create_directories(store.directory);
        // The history line and the audio file are written directly, so the starting state does not
        // depend on the changes under test.
        testsupport::writeFile(store.fileURL(), AurenJSON::line(record));
        store.prepareAudioFolder();
        testsupport::writeFile(store.audioURL(record.id), "the audio");

        // The change is killed as it puts the rewritten history in place.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child is a copy of the whole test process, so it leaves through _exit in both
        // outcomes. Returning would go on with the remaining cases in a second process, and
        // running destructors would let the child's temp act on the folder the parent still uses.
        if (child == 0) {
            SystemEnv killed = testsupport::testEnv();
            const std::string history = store.fileURL().filename().string();
            const auto rename = killed.files.rename;
            killed.files.rename = [&](int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
                // Only a rename whose target has the history's file name stops the child. Other
                // renames go through to the real call, so the audio has already been moved when
                // the process ends.
                if (fs::path(to).filename() == history) ::_exit(9);
                return rename(fromFolder, from, toFolder, to, flags);
            };
            c.change(DictationHistoryStore(store.directory, killed), record.id);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Status 9 proves the child ended at the rename of the history. Status 0 would mean the
        // change ran to its end without reaching that rename.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
        // These two checks pin the half-done state: the dictation is still listed, but its audio
        // is no longer under its own name.
        ASSERT_EQ(store.load().records.size(), 1u);
        ASSERT_FALSE(fs::exists(store.audioURL(record.id)));

        // The result counts the audio files brought back, so it is 1 here and 0 on the second call
        // below, when nothing is left to settle.
        EXPECT_EQ(store.settleInterruptedRemovals(), 1);
        EXPECT_EQ(testsupport::readFile(store.audioURL(record.id)), "the audio");
        EXPECT_EQ(testsupport::namesIn(store.audioDirectory()),
                  std::vector<std::string>{fs::path(store.audioURL(record.id)).filename().string()});
        EXPECT_EQ(store.settleInterruptedRemovals(), 0);

        // Once the dictation is gone, what was set aside for it goes too.
        fs::rename(store.audioURL(record.id), store.audioURL(record.id).string() + ".removing");
        // An empty history lists no dictation. The file renamed to end in .removing is then
        // deleted instead of restored, which is why the count stays 0 although the folder ends up
        // empty.
        testsupport::writeFile(store.fileURL(), "");
        EXPECT_EQ(store.settleInterruptedRemovals(), 0);
        EXPECT_TRUE(testsupport::namesIn(store.audioDirectory()).empty());
    }
}

}  // namespace HistoryInterruptedRemovalTests
}  // namespace auren
