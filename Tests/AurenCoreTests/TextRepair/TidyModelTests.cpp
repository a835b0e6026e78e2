/*
 * Checks how TidyModel finds its folder and files and how it decides whether a model is installed,
 * downloading or absent. Most tests build a temporary folder with a model file, a record of that
 * file and sometimes an install lock, then ask TidyModel::status. A record that still describes
 * the file makes it installed; failing that, a lock held by another process means downloading. The
 * locks are real ones, held by a child process, except where a test replaces the lock step to
 * choose its answer. The last tests cover the pinned digest and the record's JSON text.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenCore/TextRepair/TidyModelRecord.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace TidyModelTests {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::TemporaryFolder;

// Another process holding the install lock the way the installer does: an
// exclusive flock for as long as it runs (flock(1) keeps it while `cat` waits
// for its input to close).
class InstallInProgress {
public:
    // The shell runs only once flock has the lock, so its "locked" line proves the lock is held
    // before the constructor returns. Without that wait a test could probe too early. `exec` puts
    // cat in the shell's place, leaving one process that ends when its input closes.
    explicit InstallInProgress(const fs::path& lockFile)
        : child_("/usr/bin/flock", {"--exclusive", lockFile.string(), "/bin/sh", "-c", "echo locked; exec cat"}) {
        if (child_.readLine() != "locked") throw std::runtime_error("flock did not take the lock");
    }
    // Ends the install and waits until the lock is gone with the process.
    void finish() {
        // The input must close first: cat runs until then, and wait() would not return.
        child_.closeInput();
        child_.wait();
    }

private:
    ChildProcess child_;
};

// A sparse model file of `bytes` bytes.
void makeModelFile(const fs::path& path, std::int64_t bytes) {
    // Extending an empty file with ftruncate leaves a hole, so a file of the model's full size
    // takes no time to write and almost no disk space. A failed ASSERT here ends only this helper,
    // not the test that called it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, bytes), 0);
    ::close(fd);
}

TEST(TidyModel, RootFollowsTheEnvironment) {
    const Environment home{{"HOME", "/home/ada"}};
    // The folder's own variable is used as given, with ~ replaced by HOME. An empty value counts
    // as unset, and the support folder or the default below HOME then gets Models/tidy added.
    EXPECT_EQ(TidyModel::root({{"HOME", "/home/ada"}, {"AUREN_TIDY_MODELS_DIR", "~/models/tidy"}}),
              fs::path("/home/ada/models/tidy"));
    EXPECT_EQ(TidyModel::root({{"HOME", "/home/ada"}, {"AUREN_TIDY_MODELS_DIR", ""}}),
              fs::path("/home/ada/.local/share/Auren/Models/tidy"));
    EXPECT_EQ(TidyModel::root({{"HOME", "/home/ada"}, {"AUREN_SUPPORT_DIR", "/srv/auren"}}),
              fs::path("/srv/auren/Models/tidy"));
    EXPECT_EQ(TidyModel::root(home), fs::path("/home/ada/.local/share/Auren/Models/tidy"));
}

TEST(TidyModel, FilesLieInTheRoot) {
    const fs::path root = "/models";
    EXPECT_EQ(TidyModel::file(root), fs::path("/models/Qwen3.5-9B-Q4_K_M.gguf"));
    EXPECT_EQ(TidyModel::partialFile(root), fs::path("/models/Qwen3.5-9B-Q4_K_M.gguf.download"));
    EXPECT_EQ(TidyModel::copyFile(root), fs::path("/models/Qwen3.5-9B-Q4_K_M.gguf.copy"));
    EXPECT_EQ(TidyModel::lockFile(root), fs::path("/models/.install.lock"));
    EXPECT_EQ(TidyModel::recordFile(root), fs::path("/models/installed.json"));
    EXPECT_EQ(TidyModel::downloadURL,
              "https://huggingface.co/unsloth/Qwen3.5-9B-GGUF/resolve/3885219b6810b007914f3a7950a8d1b469d598a5/"
              "Qwen3.5-9B-Q4_K_M.gguf");
}

// Writes `bytes` as the model file under `root` and the record an install
// writes of it.
void installWithRecord(const fs::path& root, const std::string& bytes) {
    // The order matters: stamp() takes its values from the file on disk, so the file must be
    // complete before it, and writing the file again afterwards makes the record out of date.
    testsupport::writeFile(TidyModel::file(root), bytes);
    TidyModelRecord record;
    record.name = "Tiny";
    record.sha256 = SHA256::hex(bytes);
    ASSERT_TRUE(record.stamp(TidyModel::file(root)));
    testsupport::writeFile(TidyModel::recordFile(root), record.encoded());
}

// The installed file is the one its record names, when that is a name the
// installer gives: never a path out of the folder, a hidden file or one of
// the folder's own; a record naming none (an earlier version's) and no
// record are the pinned file.
TEST(TidyModel, TheInstalledFileIsTheOneItsRecordNames) {
    const testsupport::TemporaryFolder root;
    const std::string bytes(4096, 'm');
    const struct {
        std::optional<std::string> named;
        fs::path file;
    } cases[] = {
        {std::nullopt, TidyModel::file(root.path())},
        {"own-chat.gguf", root / "own-chat.gguf"},
        {"../outside.gguf", TidyModel::file(root.path())},
        {".install.lock", TidyModel::file(root.path())},
        {"installed.json", TidyModel::file(root.path())},
        {"", TidyModel::file(root.path())},
    };
    EXPECT_EQ(TidyModel::installedFile(root.path()), TidyModel::file(root.path()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named.value_or("(none)"));
        // The model is written where it is expected to be found, not where the record's name
        // points. For "../outside.gguf" that is the pinned file, so the installed status below
        // shows that status() falls back to the same path as installedFile().
        testsupport::writeFile(c.file, bytes);
        TidyModelRecord record;
        record.name = "Tiny";
        record.sha256 = SHA256::hex(bytes);
        record.fileName = c.named;
        ASSERT_TRUE(record.stamp(c.file));
        testsupport::writeFile(TidyModel::recordFile(root.path()), record.encoded());
        EXPECT_EQ(TidyModel::installedFile(root.path()), c.file);
        EXPECT_EQ(TidyModel::status(root.path(), testsupport::testEnv()), DeepModelStatus::installed);
        // Removed so that the next round cannot find this round's model; the record is simply
        // overwritten.
        fs::remove(c.file);
    }
}

void setModified(const fs::path& file, std::int64_t seconds) {
    // The entries are the access time and the modification time. Setting them also moves the
    // file's change time to now, which a program cannot choose.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The install record, not the file's size, says what is installed: a file
// changed since it was recorded is trusted again only when its bytes are
// still the recorded ones.
TEST(TidyModel, StatusTrustsOnlyTheFileItsRecordDescribes) {
    const std::string bytes(4096, 'm');
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> change;
        DeepModelStatus status;
    };
    for (const Case& c : std::vector<Case>{
             {"recorded and untouched", [](const fs::path&) {}, DeepModelStatus::installed},
             {"no record, the pinned size",
              [](const fs::path& root) {
                  // A sparse file of exactly the expected size shows that size alone is no proof
                  // of an install.
                  fs::remove(TidyModel::recordFile(root));
                  makeModelFile(TidyModel::file(root), TidyModel::size);
              },
              DeepModelStatus::notInstalled},
             {"no record", [](const fs::path& root) { fs::remove(TidyModel::recordFile(root)); },
              DeepModelStatus::notInstalled},
             {"a record that is not one",
              [](const fs::path& root) { testsupport::writeFile(TidyModel::recordFile(root), "{\"name\": 1}"); },
              DeepModelStatus::notInstalled},
             {"touched, the same bytes", [](const fs::path& root) { setModified(TidyModel::file(root), 1000); },
              DeepModelStatus::installed},
             {"other bytes of the same size",
              [&](const fs::path& root) { testsupport::writeFile(TidyModel::file(root), std::string(4096, 'x')); },
              DeepModelStatus::notInstalled},
             {"other bytes, the recorded times put back",
              [&](const fs::path& root) {
                  // Size, inode and modification time can all be made to match the record again,
                  // here with a single byte changed. The change time cannot, as both the write and
                  // utimensat move it, so the file no longer fits its record and its bytes have to
                  // be compared with the digest.
                  const auto record = TidyModelRecord::read(root);
                  ASSERT_TRUE(record);
                  std::string other = bytes;
                  other[100] = 'x';
                  testsupport::writeFile(TidyModel::file(root), other);
                  const std::int64_t modified = record->modifiedNanoseconds;
                  // Splits nanoseconds into whole seconds and the rest: 5'000'000'007 becomes 5 s
                  // and 7 ns.
                  const struct timespec times[2] = {{modified / 1'000'000'000, modified % 1'000'000'000},
                                                    {modified / 1'000'000'000, modified % 1'000'000'000}};
                  ASSERT_EQ(::utimensat(AT_FDCWD, TidyModel::file(root).c_str(), times, 0), 0);
              },
              DeepModelStatus::notInstalled},
             {"a byte added", [&](const fs::path& root) { testsupport::writeFile(TidyModel::file(root), bytes + "m"); },
              DeepModelStatus::notInstalled},
         }) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        installWithRecord(root.path(), bytes);
        c.change(root.path());
        EXPECT_EQ(TidyModel::status(root.path(), testsupport::testEnv()), c.status);
    }
    // An empty folder and one that does not exist give a plain answer rather than an error.
    TemporaryFolder empty;
    EXPECT_EQ(TidyModel::status(empty.path(), testsupport::testEnv()), DeepModelStatus::notInstalled);
    EXPECT_EQ(TidyModel::status(empty / "missing", testsupport::testEnv()), DeepModelStatus::notInstalled);
}

TEST(TidyModel, SymbolicLinkAtTheModelNameIsNotFollowed) {
    TemporaryFolder root;
    installWithRecord(root.path(), "model bytes");
    // The link leads to the very file that was recorded, with the same inode and bytes. Following
    // it would therefore report an install, so only a check of the link itself gives the expected
    // answer.
    fs::rename(TidyModel::file(root.path()), root / "elsewhere.gguf");
    fs::create_symlink(root / "elsewhere.gguf", TidyModel::file(root.path()));
    EXPECT_EQ(TidyModel::status(root.path(), testsupport::testEnv()), DeepModelStatus::notInstalled);
}

TEST(TidyModel, HeldInstallLockMeansDownloadingUntilTheFileArrives) {
    TemporaryFolder root;
    // One byte short and without a record, so the file cannot count as installed and the lock
    // alone decides the status.
    makeModelFile(TidyModel::file(root.path()), TidyModel::size - 1);
    InstallInProgress install(TidyModel::lockFile(root.path()));
    EXPECT_EQ(TidyModel::status(root.path(), testsupport::testEnv()), DeepModelStatus::downloading);
    EXPECT_EQ(TidyModel::status(root.path(), testsupport::testEnv()), DeepModelStatus::downloading) << "the probe must not take the lock";

    // The verified file under its final name and its record while the
    // installer still holds the lock.
    installWithRecord(root.path(), "model bytes");
    // A file that fits its record counts as installed even while the lock is still held.
    EXPECT_EQ(TidyModel::status(root.path(), testsupport::testEnv()), DeepModelStatus::installed);
}

TEST(TidyModel, LockLeftByAFinishedInstallIsNotHeld) {
    TemporaryFolder root;
    makeModelFile(TidyModel::file(root.path()), TidyModel::size - 1);
    InstallInProgress install(TidyModel::lockFile(root.path()));
    install.finish();
    // The lock file outlives the install, so its mere presence must not be read as a download;
    // only a lock held on it counts.
    ASSERT_TRUE(fs::exists(TidyModel::lockFile(root.path())));
    EXPECT_EQ(TidyModel::status(root.path(), testsupport::testEnv()), DeepModelStatus::notInstalled);
}

// The probe asks the lock step for a shared lock without waiting: only a
// busy answer is an install under way, and a granted lock is given back.
TEST(TidyModel, OnlyABusyLockProbeIsAnInstallUnderWay) {
    TemporaryFolder root;
    makeModelFile(TidyModel::file(root.path()), TidyModel::size - 1);
    makeModelFile(TidyModel::lockFile(root.path()), 0);
    struct Case {
        int error;  // the probe's answer; 0: the host's
        DeepModelStatus status;
        std::vector<int> operations;
    };
    // LOCK_UN is expected only in the first case, where the shared lock was granted. ENOLCK is a
    // failure too, but it says nothing about another holder, so it must not be reported as a
    // download.
    for (const Case& c : {Case{0, DeepModelStatus::notInstalled, {LOCK_SH | LOCK_NB, LOCK_UN}},
                          Case{EWOULDBLOCK, DeepModelStatus::downloading, {LOCK_SH | LOCK_NB}},
                          Case{ENOLCK, DeepModelStatus::notInstalled, {LOCK_SH | LOCK_NB}}}) {
        std::vector<int> operations;
        SystemEnv env;
        // Notes each operation, then either passes it to the real lock or fails as flock does,
        // with -1 and errno set. Unlocking is always passed on, so a lock that was granted is
        // really released.
        env.files.lock = [&](int fd, int operation) {
            operations.push_back(operation);
            if (operation == LOCK_UN || c.error == 0) return FileSteps::systemLock(fd, operation);
            errno = c.error;
            return -1;
        };
        EXPECT_EQ(TidyModel::status(root.path(), env), c.status) << c.error;
        EXPECT_EQ(operations, c.operations) << c.error;
    }
}

TEST(TidyModel, LockProbeDoesNotFollowALinkOrWaitOnAFifo) {
    TemporaryFolder root;
    const fs::path target = root / "other.lock";
    // The lock behind the link is truly held, so a probe that followed the link would answer
    // downloading.
    InstallInProgress install(target);
    fs::create_symlink(target, TidyModel::lockFile(root.path()));
    EXPECT_EQ(TidyModel::status(root.path(), testsupport::testEnv()), DeepModelStatus::notInstalled);

    TemporaryFolder fifoRoot;
    // Opening a FIFO to read normally blocks until a writer comes. None does here, so a probe that
    // waited would hang the test.
    ASSERT_EQ(::mkfifo(TidyModel::lockFile(fifoRoot.path()).c_str(), 0600), 0);
    EXPECT_EQ(TidyModel::status(fifoRoot.path(), testsupport::testEnv()), DeepModelStatus::notInstalled);
}

TEST(TidyModel, InstallationRefusesAnUnpinnedDigest) {
    // Which half runs depends on whether the build has a digest. A SHA-256 digest is 32 bytes,
    // hence 64 hexadecimal digits.
    if (!TidyModel::sha256.empty()) {
        EXPECT_EQ(TidyModel::sha256.size(), 64u);
        EXPECT_NO_THROW(TidyModel::requirePinnedDigest());
        return;
    }
    try {
        TidyModel::requirePinnedDigest();
        FAIL() << "an empty digest must refuse installation";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_STREQ(error.what(),
                     "Cannot install Qwen3.5-9B-Q4_K_M.gguf: this build of Murmel has no pinned SHA-256 digest to "
                     "verify it against.");
    }
}

// The record's text: the speed's two numbers beside the other keys, both or
// neither; a record with only one of them reads without a speed.
TEST(TidyModel, RecordIsWrittenAndReadByItsKeys) {
    // The values in order are name, size, digest, inode, modification time and change time; the
    // two optional ones start out empty. The negative time shows that times are signed, while the
    // inode below may not be.
    TidyModelRecord record{"Tiny", 42, std::string(64, 'a'), 7, -3, 9, std::nullopt, std::nullopt};
    // Keys are written alphabetically, so these fragments can be joined only in that order, with
    // the speed's keys before and after `fields`.
    const std::string fields = R"("changedNanoseconds":9,"inode":7,"modifiedNanoseconds":-3,"name":"Tiny",)";
    const std::string digest = R"("sha256":")" + std::string(64, 'a') + R"(","size":42)";
    EXPECT_EQ(AurenJSON::encode(record, false), "{" + fields + digest + "}");
    record.speed = LocalModelSpeed{12.5, 40.25};
    const std::string withSpeed = R"({"answerTokensPerSecond":40.25,)" + fields +
                                  R"("promptTokensPerSecond":12.5,)" + digest + "}";
    EXPECT_EQ(AurenJSON::encode(record, false), withSpeed);
    EXPECT_EQ(AurenJSON::decode<TidyModelRecord>(withSpeed), record);
    // The file's own name when the record names one; a record without it is
    // the pinned file's.
    TidyModelRecord named = record;
    named.fileName = "tiny-chat.gguf";
    // Written out in full because "fileName" sorts between two keys that `fields` keeps together.
    const std::string withName = R"({"answerTokensPerSecond":40.25,"changedNanoseconds":9,"fileName":"tiny-chat.gguf",)"
                                 R"("inode":7,"modifiedNanoseconds":-3,"name":"Tiny","promptTokensPerSecond":12.5,)" +
                                 digest + "}";
    EXPECT_EQ(AurenJSON::encode(named, false), withName);
    EXPECT_EQ(AurenJSON::decode<TidyModelRecord>(withName), named);

    struct Case {
        std::string text;
        std::optional<std::string> failure;  // none: reads, without a speed
    };
    // Half a speed, or a null one, is dropped without an error, but a missing or unfitting
    // required field is reported by name. In the record with "name": 1 several other fields are
    // missing too, and the wrong type of the name is the error given.
    const std::vector<Case> cases = {
        {"{" + fields + R"("promptTokensPerSecond":12.5,)" + digest + "}", std::nullopt},
        {R"({"answerTokensPerSecond":null,)" + fields + digest + "}", std::nullopt},
        {"{" + fields + R"("sha256":"x"})", "size: missing"},
        {R"({"changedNanoseconds":9,"inode":-7,"modifiedNanoseconds":-3,"name":"Tiny",)" + digest + "}",
         "inode: number -7 does not fit the field"},
        {R"({"inode":7,"name":1})", "name: expected a string"},
        {"[]", "expected an object"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        if (!testCase.failure) {
            EXPECT_FALSE(AurenJSON::decode<TidyModelRecord>(testCase.text).speed);
            continue;
        }
        try {
            AurenJSON::decode<TidyModelRecord>(testCase.text);
            // Reached only when decoding did not throw. ADD_FAILURE lets the loop go on, so the
            // remaining texts are still tried.
            ADD_FAILURE() << "read";
        } catch (const JSONDecodingError& error) {
            EXPECT_EQ(std::string(error.what()), *testCase.failure);
        }
    }
}

}  // namespace TidyModelTests
}  // namespace auren
