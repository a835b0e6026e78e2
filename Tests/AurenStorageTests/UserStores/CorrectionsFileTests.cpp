/*
 * Exercises loading and updating the corrections file on disk: load reads it, while update takes a
 * lock, reads the list, runs the caller's body on it and saves the outcome. The tests look at the
 * folder's entries and the raw bytes as well as at the returned values, because what must not be
 * written matters as much as what must. Each test has its own temporary folder, so they share no
 * files.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "AurenCore/Vocabulary/CorrectionListJSON.hpp"
#include "AurenStorage/Files/FileLock.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace CorrectionsFileTests {

using testsupport::errorOf;
using testsupport::TemporaryFolder;

TEST(CorrectionsFile, MissingFileIsTheEmptyListAndNothingIsCreated) {
    TemporaryFolder root;
    const auto url = root / "support" / "corrections.json";
    // Two folders' worth of absence is covered: neither "support" nor the file in it exists, and
    // loading must not make either.
    EXPECT_EQ(CorrectionsFile::load(url, testsupport::testEnv()), CorrectionList());
    EXPECT_FALSE(CorrectionsFile::load(url, testsupport::testEnv()).reviewTaught());
    EXPECT_FALSE(testsupport::entryExists(root / "support"));

    // An update that changes nothing makes the folder and the lock file only.
    const auto updated = CorrectionsFile::update(url, [](CorrectionList&) { return 3; }, testsupport::testEnv());
    EXPECT_EQ(updated.result, 3);
    EXPECT_EQ(updated.list, CorrectionList());
    // The lock lives beside the file under the same name plus ".lock", which is why the folder has
    // to exist even when nothing is saved.
    EXPECT_TRUE(testsupport::entryExists(root / "support" / "corrections.json.lock"));
    EXPECT_FALSE(testsupport::entryExists(url));
}

TEST(CorrectionsFile, UpdateSavesTheChangedListWithSlashesEscaped) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    const auto updated = CorrectionsFile::update(url, [](CorrectionList& list) { list.add({"and/or", "or"}); },
                                                 testsupport::testEnv());
    EXPECT_EQ(updated.list.entries(), (std::vector<Correction>{{"and/or", "or"}}));
    EXPECT_EQ(testsupport::readFile(url), CorrectionListJSON::fileText(updated.list));
    // The C++ literal stands for the bytes and\/or. JSON reads the escaped slash as a plain one,
    // so the load below still gives "and/or".
    EXPECT_NE(testsupport::readFile(url).find("and\\/or"), std::string::npos);
    EXPECT_EQ(CorrectionsFile::load(url, testsupport::testEnv()), updated.list);

    // A second change sees the first.
    CorrectionsFile::update(url, [](CorrectionList& list) { list.add({"teh", "the"}); }, testsupport::testEnv());
    EXPECT_EQ(CorrectionsFile::load(url, testsupport::testEnv()).entries().size(), 2u);
}

TEST(CorrectionsFile, DamagedFileStopsTheUpdateBeforeTheBody) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    // A number too large for a double is damage like any other.
    testsupport::writeFile(url, R"({"entries": [{"heard": "a", "meant": "b", "weight": 1e999}]})");
    const auto overflow = errorOf([&] { CorrectionsFile::update(url, [](CorrectionList&) {}, testsupport::testEnv()); });
    ASSERT_TRUE(overflow);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the message begins with this text; the detail in brackets is left open.
    EXPECT_EQ(overflow->message().rfind("corrections.json is damaged or was not written by Murmel (", 0), 0u)
        << overflow->message();

    testsupport::writeFile(url, R"({"entries": [{"heard": 1}]})");
    bool ran = false;
    const auto error = errorOf([&] { CorrectionsFile::update(url, [&](CorrectionList&) { ran = true; }, testsupport::testEnv()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    EXPECT_EQ(error->message().rfind("corrections.json is damaged or was not written by Murmel (", 0), 0u)
        << error->message();
    EXPECT_FALSE(ran);
    // The damaged bytes stay as they were, so the user's file is not replaced by an empty list.
    EXPECT_EQ(testsupport::readFile(url), R"({"entries": [{"heard": 1}]})");
}

TEST(CorrectionsFile, FailedBodyWritesNothingAndReleasesTheLock) {
    TemporaryFolder root;
    const auto url = root / "corrections.json";
    // The body changes the list before it throws, so a save on the way out would leave a file
    // behind.
    EXPECT_THROW(CorrectionsFile::update(url,
                                         [](CorrectionList& list) {
                                             list.add({"a", "b"});
                                             throw std::runtime_error("no");
                                         }, testsupport::testEnv()),
                 std::runtime_error);
    EXPECT_FALSE(testsupport::entryExists(url));
    // Taking the same lock again and getting the body's value back shows that the exception did
    // not leave it held.
    EXPECT_EQ(FileLock::withFileLock(url, testsupport::testEnv(), [] { return 1; }), 1);
}

TEST(CorrectionsFile, DefaultLocationIsInTheSupportFolder) {
    ::setenv("AUREN_SUPPORT_DIR", "/srv/auren-support", 1);
    // An EXPECT lets the test go on after a mismatch, so the variable is still unset for the tests
    // that follow in this process.
    EXPECT_EQ(CorrectionsFile::defaultURL(), std::filesystem::path("/srv/auren-support/corrections.json"));
    ::unsetenv("AUREN_SUPPORT_DIR");
}

}  // namespace CorrectionsFileTests
}  // namespace auren
