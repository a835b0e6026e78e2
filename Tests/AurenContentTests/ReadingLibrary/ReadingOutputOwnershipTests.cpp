/*
 * Checks how a reading proves that the file at its output path belongs to it, and that it owns up
 * when it cannot tell. A fixture lays out a cache folder and an output folder on disk, a test
 * writes the output and a manifest there, and a query is then put to the evidence, ownership and
 * identity functions. The outcomes are finished, partial, nothing, or an exception when the
 * manifest is unusable or the drive is away. Several tests change the disk or the drive's state
 * from inside the cancellation callback, which lets them act in the middle of a check.
 */
#include "AurenContent/ReadingLibrary/ReadingOutputOwnership.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingOutputOwnershipTests {

namespace fs = std::filesystem;
using ReadingLibrary::Evidence;
using ReadingLibrary::OutputOwnership;
using ReadingLibrary::OwnershipQuery;
using testsupport::TemporaryFolder;
using testsupport::thrownMessage;
using testsupport::writeFile;

// Twenty bytes. Cases that write "the whole" put down only its first nine, so the recorded size of
// 20 shows that file to be incomplete.
const std::string finishedBytes = "the whole audio book";

// A reading's cache folder and its output folder.
struct Reading {
    // Members initialise in declaration order: base reads root, and cache and output read base, so
    // these four must stay in this sequence.
    TemporaryFolder root;
    // Canonical form resolves symbolic links in the temporary path, so every path built from it
    // names the real location.
    std::string base = fs::canonical(root.path()).string();
    std::string cache = base + "/Output-0123456789abcdef";
    std::string output = base + "/Books/Moby Dick.m4a";

    // Both folders exist before a test writes anything. A case with no output file therefore tests
    // a missing file in a folder that can be reached.
    Reading() {
        fs::create_directories(cache);
        fs::create_directories(base + "/Books");
    }

    // Fills in what every case shares and leaves outputSHA256, outputSize and publishing alone.
    // Each case sets just the ones it is about, and those decide the evidence.
    ReadingManifest manifest() const {
        ReadingManifest manifest;
        manifest.sourceSHA256 = std::string(64, 'a');
        manifest.voiceIdentifier = "espeak:en";
        manifest.output = output;
        return manifest;
    }
    void saveManifest(const ReadingManifest& manifest) const {
        save(manifest, cache + "/manifest.json", FileSteps::system());
    }
    // The digest is left empty, so any digest in the evidence comes from the manifest unless the
    // test sets query.sha256 itself.
    OwnershipQuery query(bool made) const { return OwnershipQuery{output, std::nullopt, cache, made}; }
    // The lookup result is dereferenced unchecked, so the output must have been written before
    // this is called.
    ExclusivePublisher::FileIdentity identity() const { return *ExclusivePublisher::FileIdentity::lookup(output); }
};

// Turns the result into a word the table can hold and a failure can print. Any kind other than
// Finished reads as "partial".
std::string described(const std::optional<OutputOwnership>& owned) {
    if (!owned) return "none";
    return std::holds_alternative<OutputOwnership::Finished>(owned->kind) ? "finished" : "partial";
}

TEST(ReadingOutputOwnership, EvidenceAndTheOwnershipItProves) {
    const struct {
        const char* name;
        // Sets the output and the manifest up; gives the query.
        std::function<OwnershipQuery(const Reading&)> setUp;
        // Called after setUp, because some cases look up the identity of files that setUp has just
        // written.
        std::function<Evidence(const Reading&)> evidence;
        bool partial;
        std::string ownership;
    } cases[] = {
        {"a finished output its manifest names",
         [](const Reading& r) {
             writeFile(r.output, finishedBytes);
             ReadingManifest m = r.manifest();
             m.outputSHA256 = ReadingFileIO::sha256(finishedBytes);
             m.outputSize = static_cast<std::int64_t>(finishedBytes.size());
             // The identity is recorded, yet the expected evidence has none: the query says the
             // reading is made, and then a publishing identity is not used. The matching digest
             // alone proves ownership.
             m.publishing = r.identity();
             r.saveManifest(m);
             return r.query(true);
         },
         [](const Reading&) {
             return Evidence{{ReadingFileIO::sha256(finishedBytes)}, std::nullopt,
                             static_cast<std::int64_t>(finishedBytes.size())};
         },
         false, "finished"},
        {"a join file caught while it was published",
         [](const Reading& r) {
             // Nine bytes against a recorded 20, under the identity the manifest names, and no
             // digest: that combination is what counts as partial.
             writeFile(r.output, "the whole");
             ReadingManifest m = r.manifest();
             m.publishing = r.identity();
             m.outputSize = static_cast<std::int64_t>(finishedBytes.size());
             r.saveManifest(m);
             return r.query(false);
         },
         [](const Reading& r) {
             return Evidence{{}, r.identity(), static_cast<std::int64_t>(finishedBytes.size())};
         },
         true, "partial"},
        {"the file being published, already whole, with no digest that matches",
         [](const Reading& r) {
             // Same identity as in the case before, but the size is now 20 of 20, so the file is
             // not partial. Without a digest nothing proves it finished either, and the answer is
             // none.
             writeFile(r.output, finishedBytes);
             ReadingManifest m = r.manifest();
             m.publishing = r.identity();
             m.outputSize = static_cast<std::int64_t>(finishedBytes.size());
             r.saveManifest(m);
             return r.query(false);
         },
         [](const Reading& r) {
             return Evidence{{}, r.identity(), static_cast<std::int64_t>(finishedBytes.size())};
         },
         false, "none"},
        {"a stranger's file in the reading's place",
         [](const Reading& r) {
             // The join file stays on disk while the output is written separately, so the two have
             // different identities and the recorded one cannot match the output.
             writeFile(r.output + ".join", "the whole");
             ReadingManifest m = r.manifest();
             m.outputSHA256 = ReadingFileIO::sha256(finishedBytes);
             m.publishing = *ExclusivePublisher::FileIdentity::lookup(r.output + ".join");
             r.saveManifest(m);
             writeFile(r.output, "somebody's notes");
             OwnershipQuery q = r.query(false);
             q.sha256 = ReadingFileIO::sha256(finishedBytes);
             return q;
         },
         [](const Reading& r) {
             // The digest appears twice, once from the query and once from the manifest: evidence
             // keeps duplicates.
             return Evidence{{ReadingFileIO::sha256(finishedBytes), ReadingFileIO::sha256(finishedBytes)},
                             ExclusivePublisher::FileIdentity::lookup(r.output + ".join"),
                             std::nullopt};
         },
         false, "none"},
        {"a finished reading with a publishing identity and no matching digest",
         [](const Reading& r) {
             writeFile(r.output, "the whole");
             ReadingManifest m = r.manifest();
             // The identity does match the file here, but the query is for a made reading, so it
             // is dropped and the evidence is empty.
             m.publishing = r.identity();
             r.saveManifest(m);
             return r.query(true);
         },
         [](const Reading&) { return Evidence{}; }, false, "none"},
        {"a manifest of another output counts for nothing",
         [](const Reading& r) {
             writeFile(r.output, finishedBytes);
             ReadingManifest m = r.manifest();
             // The digest and identity recorded below would both fit the file. Because the
             // manifest names a different output, neither may reach the evidence, and only the
             // query's own digest is left.
             m.output = r.base + "/Books/Typee.m4a";
             m.outputSHA256 = ReadingFileIO::sha256(finishedBytes);
             m.publishing = r.identity();
             r.saveManifest(m);
             OwnershipQuery q = r.query(false);
             q.sha256 = std::string(64, 'e');
             return q;
         },
         [](const Reading&) { return Evidence{{std::string(64, 'e')}, std::nullopt, std::nullopt}; }, false, "none"},
        {"no cache folder, the entry's digest",
         [](const Reading& r) {
             writeFile(r.output, finishedBytes);
             // With no cache folder there is no manifest to read, so the digest passed in the
             // query is the sole evidence, and it is enough for finished.
             return OwnershipQuery{r.output, ReadingFileIO::sha256(finishedBytes), std::nullopt, true};
         },
         [](const Reading&) { return Evidence{{ReadingFileIO::sha256(finishedBytes)}, std::nullopt, std::nullopt}; },
         false, "finished"},
        {"nothing at the output in a reachable folder",
         [](const Reading& r) {
             // No output is written. The digest still counts as evidence, but with the folder
             // present the file is simply absent, so ownership is none and nothing is thrown.
             ReadingManifest m = r.manifest();
             m.outputSHA256 = ReadingFileIO::sha256(finishedBytes);
             r.saveManifest(m);
             return r.query(true);
         },
         [](const Reading&) { return Evidence{{ReadingFileIO::sha256(finishedBytes)}, std::nullopt, std::nullopt}; },
         false, "none"},
    };
    for (const auto& test : cases) {
        // A fresh fixture for each case keeps one case's files and manifest out of the next.
        const Reading reading;
        const OwnershipQuery query = test.setUp(reading);
        EXPECT_EQ(ReadingLibrary::ownershipEvidence(query), test.evidence(reading)) << test.name;
        EXPECT_EQ(ReadingLibrary::ownershipEvidence(query).isPartial(reading.output), test.partial) << test.name;
        EXPECT_EQ(described(ReadingLibrary::ownership(query)), test.ownership) << test.name;
    }
}

TEST(ReadingOutputOwnership, AManifestOfAnotherKindIsRefused) {
    const Reading reading;
    writeFile(reading.output, finishedBytes);
    // Valid JSON of the wrong kind. Both functions must raise the same message with the manifest's
    // path, and not treat the manifest as missing evidence.
    writeFile(reading.cache + "/manifest.json", R"({"kind": "murmel.reading-library", "schemaVersion": 2})");
    const std::string expected = reading.cache + "/manifest.json is not a Murmel reading's manifest.";
    EXPECT_EQ(thrownMessage([&] { ReadingLibrary::ownershipEvidence(reading.query(true)); }), expected);
    EXPECT_EQ(thrownMessage([&] { ReadingLibrary::ownership(reading.query(true)); }), expected);
    writeFile(reading.cache + "/manifest.json", "not JSON");
    // Only the fact that something is thrown is checked here, so the wording of the parse error is
    // free to change.
    EXPECT_NE(thrownMessage([&] { ReadingLibrary::ownership(reading.query(true)); }), "no error");
}

TEST(ReadingOutputOwnership, AnUnreachableOutputIsNeverTakenForAStrangers) {
    const Reading reading;
    const std::string media = reading.base + "/media";
    // The folder exists but is an ordinary directory, not a mount point, so the stick counts as
    // not connected until the probe further down says otherwise.
    fs::create_directories(media + "/Stick/Books");
    const ReadingOverrides::Scope volumes({.volumesFolder = media});
    const std::string onStick = media + "/Stick/Books/Moby Dick.m4a";
    const std::string reason = "the drive or share \u201CStick\u201D is not connected";
    const std::string unavailable = "Moby Dick.m4a is unavailable: " + reason + ". Connect it, then try again.";

    // Not connected: whatever the reading recorded about it stands.
    EXPECT_EQ(thrownMessage([&] {
                  ReadingLibrary::ownership({onStick, std::string(64, 'a'), std::nullopt, true});
              }),
              unavailable);
    // With neither a digest nor a cache folder there is no claim to protect, so the absent drive
    // gives an empty result and no error.
    EXPECT_EQ(ReadingLibrary::ownership({onStick, std::nullopt, std::nullopt, true}), std::nullopt)
        << "nothing ties the reading to that place";
    // An unreadable manifest is no proof that nothing does.
    writeFile(reading.cache + "/manifest.json", "{");
    EXPECT_EQ(thrownMessage([&] { ReadingLibrary::ownership({onStick, std::nullopt, reading.cache, true}); }),
              unavailable);

    // Connected when the check starts, gone while the file is hashed.
    writeFile(onStick, "somebody's notes, or a book half read");
    bool gone = false;
    OwnershipQuery query{onStick, std::string(64, 'a'), std::nullopt, true};
    // The callback serves as a hook into the hashing: it pulls the drive out, then returns false
    // so that the work carries on.
    query.isCancelled = [&] {
        gone = true;
        return false;
    };
    // Reads gone by reference, so the answer changes from connected to disconnected within a
    // single ownership call. The digest of 64 a's does not match the file, yet the result must be
    // the exception, not "not ours".
    query.probe.isMountPoint = [&](const std::string&) { return !gone; };
    // Caught by type, since the exception's own equality on file name and reason is tested along
    // with its message.
    try {
        (void)ReadingLibrary::ownership(query);
        ADD_FAILURE() << "no error";
    } catch (const ReadingLibrary::OutputUnreachable& error) {
        EXPECT_EQ(error, ReadingLibrary::OutputUnreachable("Moby Dick.m4a", reason));
        EXPECT_EQ(std::string(error.what()), unavailable);
    }
    // Still connected: the same file is simply not the reading's.
    gone = false;
    // The old callback has to be replaced, or it would set gone again during this call.
    query.isCancelled = [] { return false; };
    EXPECT_EQ(ReadingLibrary::ownership(query), std::nullopt);
}

TEST(ReadingOutputOwnership, VerifiedIdentityOfAFileWithTheDigest) {
    const Reading reading;
    writeFile(reading.output, finishedBytes);
    const std::string digest = ReadingFileIO::sha256(finishedBytes);
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadingLibrary::verifiedIdentity(reading.output, digest), reading.identity());
    // Digests are compared exactly, so the same value in capitals does not match.
    EXPECT_EQ(ReadingLibrary::verifiedIdentity(reading.output, upper), std::nullopt);
    EXPECT_EQ(ReadingLibrary::verifiedIdentity(reading.output, ReadingFileIO::sha256("other")), std::nullopt);
    EXPECT_EQ(ReadingLibrary::verifiedIdentity(reading.output + ".gone", digest), std::nullopt);
    // A cancelled check gives no identity, even though the digest would have matched.
    EXPECT_EQ(ReadingLibrary::verifiedIdentity(reading.output, digest, [] { return true; }), std::nullopt);
    // Replaced by a copy while it was read.
    bool swapped = false;
    EXPECT_EQ(ReadingLibrary::verifiedIdentity(reading.output, digest,
                                               [&] {
                                                   // The callback may run more than once, and the flag
                                                   // makes the swap happen a single time. The new file
                                                   // holds the same bytes, so the digest still matches;
                                                   // only the changed identity can reveal the
                                                   // replacement, and the result must be empty.
                                                   if (!swapped) {
                                                       writeFile(reading.output + ".new", finishedBytes);
                                                       fs::rename(reading.output + ".new", reading.output);
                                                       swapped = true;
                                                   }
                                                   return false;
                                               }),
              std::nullopt);
}

}  // namespace ReadingOutputOwnershipTests
}  // namespace auren
