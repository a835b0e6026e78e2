/*
 * Checks how a listing of remote files becomes a set of verified voice files on disk: JSON pages
 * are parsed into expected entries, the files are hashed and compared with them, damaged ones are
 * deleted, and a size inventory serves as a quicker check later. Every test that touches the disk
 * works in its own temporary folder, so the tests share no state and can run in any order. One
 * digest test takes its reference values from the git and sha256sum commands, so both must be on
 * the path of the machine that runs it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AurenSynthesis/NaturalVoices/NaturalVoicePackFiles.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace NaturalVoicePackFilesTests {

namespace fs = std::filesystem;
using Expected = NaturalVoicePackFiles::Expected;
using testsupport::thrownMessage;

// A filter that accepts each path, so an error in the listing tests comes from the page itself and
// not from what the filter dropped.
bool packFilesTestAll(std::string_view) { return true; }

// What `command` prints, without its last line feed.
std::string packFilesTestOutput(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A shell that cannot be started yields an empty string. No digest equals that, so the
    // caller's comparison fails instead of passing unnoticed.
    if (pipe == nullptr) return output;
    // fgets stores at most 255 characters plus the terminator per call; a longer line arrives in
    // pieces that the loop joins again.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    // Both commands end their single line with a line feed, which the digests under test do not
    // have.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

TEST(NaturalVoicePackFiles, PlainRelativePaths) {
    struct Row {
        std::string path;
        bool plain;
    };
    // The refused paths are empty, absolute, or have an empty, "." or ".." component; a trailing
    // slash counts as an empty last component. The NUL row passes its length of 3 explicitly,
    // because a string built from the bare literal would stop at "a" and be a plain path.
    const std::vector<Row> rows{
        {"model.safetensors", true}, {"constants_bin/alba.safetensors", true}, {"a/b/c", true},
        {"", false},  {"/x", false},  {"../x", false},  {"a/../b", false}, {"a//b", false},
        {"a/", false}, {"a/./b", false}, {".", false}, {std::string("a\0b", 3), false},
    };
    for (const Row& row : rows) EXPECT_EQ(NaturalVoicePackFiles::isPlainRelative(row.path), row.plain) << row.path;
}

TEST(NaturalVoicePackFiles, ListingPagesBecomeExpectedFiles) {
    const std::string listing = R"([
        {"type": "directory", "path": "constants_bin", "oid": "d0"},
        {"type": "file", "path": "tokenizer.model", "size": 12, "oid": "ABC1"},
        {"type": "file", "path": "model.safetensors", "size": 130, "oid": "pointer",
         "lfs": {"oid": "FEED", "size": 9000, "pointerSize": 130}},
        {"type": "file", "path": "nosize.safetensors", "size": 7, "lfs": {"oid": "beef"}},
        {"type": "file", "path": "bare", "lfs": null},
        {"type": "file", "path": "skipped.wav", "size": 1, "extra": true}
    ])";
    // The filter sees the listed path and decides by its ending, which is why skipped.wav has no
    // counterpart in the expected result.
    const auto notWav = [](std::string_view path) { return !path.ends_with(".wav"); };
    // The third field takes the digest from "lfs", the fourth the entry's own oid, and an entry
    // with "lfs" loses its own: "pointer" identifies the 130-byte pointer, not the 9000 bytes of
    // the model. A missing size inside "lfs" falls back to the outer one, here 7. A null "lfs"
    // counts as absent, and a file with neither size nor oid still gets an entry, with size 0.
    // Digests keep the letter case of the listing.
    EXPECT_EQ(NaturalVoicePackFiles::files(listing, notWav),
              (std::vector<Expected>{{"tokenizer.model", 12, std::nullopt, "ABC1"},
                                     {"model.safetensors", 9000, "FEED", std::nullopt},
                                     {"nosize.safetensors", 7, "beef", std::nullopt},
                                     {"bare", 0, std::nullopt, std::nullopt}}));

    for (const char* unsafe : {"../x", "/x", "a//b"}) {
        // The bad path sits on a directory, which would never become an expected file, and follows
        // a valid entry. It still rejects the whole page, so path checking must come before
        // directories are skipped.
        const std::string page = std::string(R"([{"type": "file", "path": "fine", "size": 1},)") +
                                 R"({"type": "directory", "path": ")" + unsafe + R"("}])";
        EXPECT_EQ(thrownMessage([&] { NaturalVoicePackFiles::files(page, packFilesTestAll); }),
                  std::string("The natural voices' listing has an unsafe path: ") + unsafe);
    }
    // The path's NUL ends the message's C string.
    EXPECT_EQ(thrownMessage([] { NaturalVoicePackFiles::files(R"([{"type": "file", "path": "a\u0000b"}])", packFilesTestAll); }),
              "The natural voices' listing has an unsafe path: a");
    // A file without a path, and below it a page whose top level is an object instead of an array,
    // must both raise an error; the wording is left open.
    EXPECT_NE(thrownMessage([] { NaturalVoicePackFiles::files(R"([{"type": "file"}])", packFilesTestAll); }), "no error");
    EXPECT_NE(thrownMessage([] { NaturalVoicePackFiles::files(R"({"type": "file"})", packFilesTestAll); }), "no error");
}

TEST(NaturalVoicePackFiles, DigestsAreGitsBlobHashAndSHA256) {
    testsupport::TemporaryFolder folder;
    // The sizes are 0, 6 and 5242883 bytes. The last is odd, so reading it in blocks of any even
    // size ends with a partial block, which must be hashed at its true length.
    for (const std::string& bytes : {std::string(), std::string("hello\n"), std::string(5 * 1024 * 1024 + 3, 'x')}) {
        const fs::path file = folder / "blob";
        testsupport::writeFile(file, bytes);
        // Git hashes a header with the byte count before the content, for example "blob 6" and a
        // NUL for "hello\n". That is why the size is passed in along with the file.
        EXPECT_EQ(NaturalVoicePackFiles::gitBlobSHA1(file, static_cast<std::int64_t>(bytes.size())),
                  packFilesTestOutput("git hash-object '" + file.string() + "'"))
            << bytes.size();
        // sha256sum prints the file name after the digest; cut keeps just the 64 hexadecimal
        // characters.
        EXPECT_EQ(NaturalVoicePackFiles::sha256(file), packFilesTestOutput("sha256sum '" + file.string() + "' | cut -c1-64"))
            << bytes.size();
    }
    testsupport::writeFile(folder / "empty", "");
    EXPECT_EQ(NaturalVoicePackFiles::gitBlobSHA1(folder / "empty", 0), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
    // An unreadable file raises an error rather than giving the digest of empty input, which could
    // otherwise pass for a real empty file.
    EXPECT_NE(thrownMessage([&] { NaturalVoicePackFiles::sha256(folder / "missing"); }), "no error");
}

// The digests a hub publishes for the same bytes: a large file's pointer
// names its SHA-256, a small file's entry its git blob id.
TEST(NaturalVoicePackFiles, DigestsAreTheOnesTheHubPublishes) {
    struct Row {
        std::string bytes;
        std::string pointer;  // the oid and size lines of the large-file pointer committed in its place
        std::string blob;
    };
    const std::vector<Row> rows{
        {"hello\n",
         "oid sha256:5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03\nsize 6\n",
         "ce013625030ba8dba906f756967f9e9ca394464a"},
        {"",
         "oid sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\nsize 0\n",
         "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391"},
    };
    testsupport::TemporaryFolder folder;
    for (const Row& row : rows) {
        testsupport::writeFile(folder / "file", row.bytes);
        // The prefix "oid sha256:" is 11 characters long, so this is the index of the first of the
        // 64 digest characters.
        const std::size_t oid = row.pointer.find("oid sha256:") + 11;
        EXPECT_EQ(NaturalVoicePackFiles::sha256(folder / "file"), row.pointer.substr(oid, 64)) << row.bytes;
        EXPECT_EQ(NaturalVoicePackFiles::gitBlobSHA1(folder / "file", static_cast<std::int64_t>(row.bytes.size())),
                  row.blob)
            << row.bytes;
    }
}

TEST(NaturalVoicePackFiles, ProblemsNameEveryFileThatIsNotTheListedOne) {
    testsupport::TemporaryFolder folder;
    const std::string weights = "weights of the voice";
    const std::string tokenizer = "tokenizer";
    testsupport::writeFile(folder / "model.safetensors", weights);
    testsupport::writeFile(folder / "tokenizer.model", tokenizer);
    fs::create_directory(folder / "constants_bin");
    testsupport::writeFile(folder / "constants_bin/alba.safetensors", "alba");
    const std::string weightsSHA = NaturalVoicePackFiles::sha256(folder / "model.safetensors");
    const std::string tokenizerBlob = NaturalVoicePackFiles::gitBlobSHA1(folder / "tokenizer.model", 9);
    // The same digest in capitals: the comparison must ignore letter case, since parsing leaves a
    // listing's digests as written.
    std::string upper = weightsSHA;
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // The sizes are the exact lengths of the two strings above, 20 and 9; changing either text
    // means changing its number here and in the damaged list.
    const std::vector<Expected> intact{{"model.safetensors", 20, upper, std::nullopt},
                                       {"tokenizer.model", 9, std::nullopt, tokenizerBlob}};
    EXPECT_TRUE(NaturalVoicePackFiles::problems(intact, folder.path()).empty());

    // One byte short, one byte changed, missing, a folder, no digest.
    testsupport::writeFile(folder / "short.safetensors", weights.substr(1));
    std::string changed = weights;
    // The length stays 20, so the size agrees and the digest alone can reveal this change.
    changed[3] = 'X';
    testsupport::writeFile(folder / "changed.safetensors", changed);
    const std::vector<Expected> damaged{
        {"model.safetensors", 20, weightsSHA, std::nullopt},
        {"short.safetensors", 20, weightsSHA, std::nullopt},
        {"changed.safetensors", 20, weightsSHA, std::nullopt},
        {"missing.safetensors", 20, weightsSHA, std::nullopt},
        {"constants_bin", 0, std::nullopt, std::nullopt},
        {"constants_bin/alba.safetensors", 4, std::nullopt, std::nullopt},
        {"tokenizer.model", 9, std::nullopt, std::string(40, '0')},
    };
    // Names come back in the order of the list, without the intact first entry. The voice file has
    // the right size of 4 but is still reported, because an entry with no digest cannot be
    // verified. The tokenizer matches in size and fails on its blob id.
    EXPECT_EQ(NaturalVoicePackFiles::problems(damaged, folder.path()),
              (std::vector<std::string>{"short.safetensors", "changed.safetensors", "missing.safetensors", "constants_bin",
                                        "constants_bin/alba.safetensors", "tokenizer.model"}));
}

TEST(NaturalVoicePackFiles, RemoveDeletesDamagedFilesAndNamesTheOnesThatStay) {
    testsupport::TemporaryFolder folder;
    testsupport::writeFile(folder / "a.safetensors", "a");
    // A name that is already gone is no failure: the goal is that the file is absent, so this call
    // must not throw.
    NaturalVoicePackFiles::remove({"a.safetensors", "gone.safetensors"}, folder.path(), testsupport::testEnv());
    EXPECT_FALSE(fs::exists(folder / "a.safetensors"));

    // Folders cannot be unlinked: four failures, the first three named.
    for (const char* name : {"d1", "d2", "d3", "d4"}) fs::create_directory(folder / name);
    EXPECT_EQ(thrownMessage([&] { NaturalVoicePackFiles::remove({"d1", "d2", "d3", "d4"}, folder.path(), testsupport::testEnv()); }),
              "Damaged natural voice files could not be removed (d1, d2, d3). Delete " + folder.path().string() +
                  ", then try again.");
}

TEST(NaturalVoicePackFiles, TheFilesAPackKeeps) {
    EXPECT_EQ(NaturalVoicePackFiles::languageSubdirectory(NaturalVoicePack::english), "v2.1/english");
    EXPECT_EQ(NaturalVoicePackFiles::languageSubdirectory(NaturalVoicePack::french), "v2.1/french_24l");
    // The language folder is the base, then Models/pocket-tts, then the same subdirectory that the
    // listing paths start with.
    EXPECT_EQ(NaturalVoicePackFiles::languageFolder("/base", NaturalVoicePack::french),
              fs::path("/base/Models/pocket-tts/v2.1/french_24l"));
    struct Row {
        const char* path;
        bool wanted;
    };
    // These paths start at the version folder. The two model files and the configuration count
    // only directly inside a known language folder, and voices only inside its constants_bin, with
    // something before ".safetensors".
    for (const Row& row : {Row{"v2.1/english/model.safetensors", true}, Row{"v2.1/english/tokenizer.model", true},
                           Row{"v2.1/english/config.json", true}, Row{"v2.1/french_24l/config.json", true},
                           Row{"v2.1/config.json", false}, Row{"v2.1/english/constants_bin/config.json", false},
                           Row{"v2.1/french_24l/constants_bin/estelle.safetensors", true},
                           Row{"v2.1/english/constants_bin/alba.safetensors", true},
                           Row{"v2.1/english/constants_bin/.safetensors", false},
                           Row{"v2.1/english/constants_bin/alba.wav", false},
                           Row{"v2.1/english/verify.wav", false}, Row{"v2.1/english/mimi_decoder.mlmodelc/weight.bin", false},
                           Row{"v2.1/german/model.safetensors", false}, Row{"english/model.safetensors", false},
                           Row{"model.safetensors", false}, Row{"v2.1/english/constants/alba.safetensors", false},
                           Row{"", false}}) {
        EXPECT_EQ(NaturalVoicePackFiles::wanted(row.path), row.wanted) << row.path;
    }
    // Here paths start at the language folder, and the "wanted" field holds the expected answer of
    // isUnofferedVoice. A voice of another language counts as unoffered: estelle is kept for
    // French above but is not offered for English. Files outside constants_bin are never voices,
    // so the model gives false.
    for (const Row& row : {Row{"constants_bin/nobody.safetensors", true}, Row{"constants_bin/alba.safetensors", false},
                           Row{"constants_bin/estelle.safetensors", true}, Row{"model.safetensors", false},
                           Row{"x/constants_bin/nobody.safetensors", false}}) {
        EXPECT_EQ(NaturalVoicePackFiles::isUnofferedVoice(row.path, NaturalVoicePack::english), row.wanted) << row.path;
    }
}

TEST(NaturalVoicePackFiles, InventoryAndQuickCheck) {
    testsupport::TemporaryFolder base;
    const fs::path folder = NaturalVoicePackFiles::languageFolder(base.path(), NaturalVoicePack::english);
    // The language folder does not exist yet; that gives an empty inventory, not an error.
    EXPECT_TRUE(NaturalVoicePackFiles::inventory(base.path(), NaturalVoicePack::english).empty());
    fs::create_directories(folder / "constants_bin");
    testsupport::writeFile(folder / "model.safetensors", "0123456789");
    testsupport::writeFile(folder / "tokenizer.model", "tok");
    testsupport::writeFile(folder / "constants_bin/alba.safetensors", "alba");
    testsupport::writeFile(folder / "constants_bin/nobody.safetensors", "unoffered");
    testsupport::writeFile(base / "outside", "x");
    fs::create_symlink(base / "outside", folder / "link");

    const std::map<std::string, std::int64_t> files = NaturalVoicePackFiles::inventory(base.path(), NaturalVoicePack::english);
    // The inventory maps paths relative to the language folder to byte sizes. The unoffered voice
    // and the symbolic link are both left out.
    EXPECT_EQ(files, (std::map<std::string, std::int64_t>{
                         {"constants_bin/alba.safetensors", 4}, {"model.safetensors", 10}, {"tokenizer.model", 3}}));
    EXPECT_TRUE(NaturalVoicePackFiles::looksComplete(base.path(), NaturalVoicePack::english, files));
    // An empty record is never complete, even with all the files in place.
    EXPECT_FALSE(NaturalVoicePackFiles::looksComplete(base.path(), NaturalVoicePack::english, {}));

    testsupport::writeFile(folder / "model.safetensors", "012345678");  // one byte short
    EXPECT_FALSE(NaturalVoicePackFiles::looksComplete(base.path(), NaturalVoicePack::english, files));
    // The old file has to go first, since create_symlink fails when the name is already taken.
    fs::remove(folder / "model.safetensors");
    fs::create_symlink(base / "outside", folder / "model.safetensors");
    EXPECT_FALSE(NaturalVoicePackFiles::looksComplete(base.path(), NaturalVoicePack::english, files));
}

}  // namespace NaturalVoicePackFilesTests
}  // namespace auren
