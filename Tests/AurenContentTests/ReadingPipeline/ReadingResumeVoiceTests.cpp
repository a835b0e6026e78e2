/*
 * Checks how a saved reading is found again for resuming and which voice it may go on with.
 * Library builds a Readings folder of manifests with chosen modification dates, and its search()
 * asks for the same script, output and settings that matching() wrote down. Tests change one side
 * or the other and look at which manifest comes back, if one does. The last tests go past the
 * search to the rules on the found manifest's voice and model revision, whose refusals are
 * compared word for word.
 */
#include "AurenContent/ReadingPipeline/ReadingResumeVoice.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"
#include "AurenSynthesisTests/NaturalRendering/NaturalRenderingTestSupport.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingResumeVoiceTests {

namespace fs = std::filesystem;
using testsupport::testEnv;
using testsupport::thrownMessage;

const std::string current(NaturalVoiceModels::revision);
// Serves as a revision that differs from `current`; the messages quote it, so tests build their
// expected text from it.
const std::string older = "1111111111111111111111111111111111111111";

// One segment without a heading and one with, so the plan covers both kinds.
ReadingScript bookScript() {
    ReadingScript script;
    script.segments = {{std::nullopt, "A Book"}, {"One", "One\n\nThe first chapter."}};
    return script;
}

// Sets the file's modification time to `seconds` after the epoch.
void setModified(const fs::path& file, std::int64_t seconds) {
    // The first entry is the access time and the second the modification time; both are set to the
    // same whole second, which lets tests make dates exactly equal.
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A Readings folder, an output file beside it and the manifests of the
// reading the search is asked for.
struct Library {
    // Declared first because the paths below are built from it. The constructor creates the two
    // folders once those paths are known.
    testsupport::TemporaryFolder folder;
    fs::path readings = folder / "Readings";
    fs::path books = folder / "Books";
    // The file itself is not created: these searches compare the output's path and do not need a
    // finished book.
    std::string output = (books / "Book.m4a").string();
    ReadingScript script = bookScript();
    AudioBookMetadata metadata{"A Book", std::nullopt, "en", ""};

    Library() {
        fs::create_directories(readings);
        fs::create_directories(books);
    }

    // A manifest that matches the search of `query()`.
    ReadingManifest matching(const std::string& voice = "flite:slt") const {
        // Fills in what the search compares, from the same script and metadata that query() and
        // search() use. A test that wants a near miss changes one field of the result.
        ReadingManifest manifest;
        manifest.sourceSHA256 = ReadingFileIO::sha256(script.text());
        manifest.voiceIdentifier = voice;
        manifest.rate = 0.5F;
        manifest.title = metadata.title;
        manifest.language = metadata.language;
        manifest.output = RawFilePath::resolvingFolder(RawFilePath::url(output));
        // The limit of 3000 has to be the same as in search(), or the two plans could split the
        // text differently and nothing would match.
        manifest.parts = ReadingPipeline::plan(script.parts(3000));
        // Depends on the voice: a "pocket:" voice gets the current revision, while the default
        // system voice has none.
        manifest.modelRevision = ReadingPipeline::modelRevision(voice);
        return manifest;
    }

    fs::path add(const std::string& name, const ReadingManifest& manifest, std::int64_t modified) const {
        const fs::path work = readings / name;
        fs::create_directories(work);
        save(manifest, (work / "manifest.json").string(), testEnv().files);
        // The date is set after saving, since writing the file would replace it with the present
        // time.
        setModified(work / "manifest.json", modified);
        return work;
    }

    // Without a set of voices the search accepts a reading in any voice. The second value is the
    // file name used when the output turns out to be a folder.
    ReadingResumeVoice::SavedQuery query(std::optional<std::set<std::string>> voices = std::nullopt) const {
        return {output, "Book.m4a", readings.string(), 0.5F, metadata, std::move(voices)};
    }

    // Passes the hash and the plan ready made; the last search test uses the other form, which
    // works them out from the script.
    std::optional<ReadingManifest> search(const ReadingResumeVoice::SavedQuery& asked) const {
        return ReadingResumeVoice::saved(asked, ReadingFileIO::sha256(script.text()),
                                         ReadingPipeline::plan(script.parts(3000)));
    }
    std::optional<ReadingManifest> search() const { return search(query()); }
};

// Reading a manifest is more lenient than searching for one: schema 3 is returned here, though a
// search does not offer it. The date is the modification time of the manifest file.
TEST(ReadingResumeManifest, ReadsAnyVersionOfAReadingWithItsFilesDateAndNothingElse) {
    Library library;
    ReadingManifest old = library.matching();
    old.schemaVersion = 3;
    const fs::path work = library.add("Output-0000000000000001", old, 1'700'000'000);
    const auto found = ReadingResumeVoice::manifestAndDate(work.string());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->manifest, old);
    EXPECT_EQ(found->changed, Date(std::chrono::seconds(1'700'000'000)));
    EXPECT_EQ(ReadingResumeVoice::manifest(work.string()), old);

    ReadingManifest other = library.matching();
    other.kind = "murmel.other";
    // Each case makes a different kind of unusable folder. All of them have to give an empty
    // answer instead of an error, so that one bad folder cannot end a search.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"missing", [](const fs::path& work) { fs::create_directories(work); }},
        {"not JSON", [](const fs::path& work) { testsupport::writeFile(work / "manifest.json", "{"); }},
        {"no fields", [](const fs::path& work) { testsupport::writeFile(work / "manifest.json", "{}"); }},
        {"other kind", [&](const fs::path& work) { save(other, (work / "manifest.json").string(), testEnv().files); }},
        {"a folder", [](const fs::path& work) { fs::create_directories(work / "manifest.json"); }},
    };
    for (const auto& [name, make] : cases) {
        // These folders lie beside Readings and are read directly by path, so the rules on folder
        // names do not come into it.
        const fs::path folder = library.folder / name;
        fs::create_directories(folder);
        make(folder);
        EXPECT_EQ(ReadingResumeVoice::manifestAndDate(folder.string()), std::nullopt) << name;
    }
}

// Dates alone would choose wrongly here: the schema 3 manifest and the folder with another kind of
// name are both newer than the expected one. Among the two left, the one modified 100 seconds
// later wins.
TEST(ReadingResumeSearch, TheLaterModifiedOfTwoMatchingFoldersWinsAndSchema3IsNeverOffered) {
    Library library;
    ReadingManifest earlier = library.matching();
    earlier.comment = "";
    ReadingManifest later = library.matching();
    // The status is not compared by the search, so it can serve as a label that tells the
    // manifests apart.
    later.status = "later";
    library.add("Output-00000000000000aa", earlier, 1'700'000'000);
    library.add("Output-00000000000000bb", later, 1'700'000'100);
    ReadingManifest newestButOld = library.matching();
    newestButOld.schemaVersion = 3;
    library.add("Output-00000000000000cc", newestButOld, 1'800'000'000);
    // Not a hashed folder's name: never read.
    library.add("F0E1D2C3-0000-0000-0000-000000000000", library.matching(), 1'900'000'000);

    EXPECT_EQ(library.search(), later);
}

TEST(ReadingResumeSearch, OfEqualDatesTheFirstListedWins) {
    Library library;
    ReadingManifest first = library.matching();
    first.status = "a";
    ReadingManifest second = library.matching();
    second.status = "b";
    library.add("Output-00000000000000aa", first, 1'700'000'000);
    library.add("Output-00000000000000bb", second, 1'700'000'000);
    // The order of a directory listing is up to the file system, so the test asks for the listing
    // and expects the label of whichever folder comes first.
    const auto names = RawFilePath::names(library.readings.string());
    ASSERT_TRUE(names);
    EXPECT_EQ(library.search()->status, names->front() == "Output-00000000000000aa" ? "a" : "b");
}

// Each case changes a single field of a manifest that would otherwise be found, so an empty answer
// can only come from that field.
TEST(ReadingResumeSearch, EveryRecordedSettingMustMatch) {
    const struct {
        const char* change;
        std::function<void(ReadingManifest&)> apply;
    } cases[] = {
        {"format", [](ReadingManifest& m) { m.format.sampleRate = 24000; }},
        {"source", [](ReadingManifest& m) { m.sourceSHA256 = std::string(64, '0'); }},
        {"rate", [](ReadingManifest& m) { m.rate = 0.6F; }},
        {"no rate", [](ReadingManifest& m) { m.rate.reset(); }},
        {"title", [](ReadingManifest& m) { m.title = "Other"; }},
        {"author", [](ReadingManifest& m) { m.author = "Someone"; }},
        {"language", [](ReadingManifest& m) { m.language.reset(); }},
        {"comment", [](ReadingManifest& m) { m.comment = "c"; }},
        {"plan", [](ReadingManifest& m) { m.parts.back().sourceUTF16Length += 1; }},
        {"output", [](ReadingManifest& m) { m.output += ".other.m4a"; }},
        {"kind", [](ReadingManifest& m) { m.kind = "murmel.other"; }},
    };
    for (const auto& [change, apply] : cases) {
        // A new library for each case, so no manifest from an earlier case can be found instead.
        Library library;
        ReadingManifest manifest = library.matching();
        apply(manifest);
        library.add("Output-00000000000000aa", manifest, 1'700'000'000);
        EXPECT_EQ(library.search(), std::nullopt) << change;
    }

    // A part's progress is no difference.
    Library library;
    // Rendering changes the status and duration of parts, so the comparison of plans has to leave
    // these out; otherwise a reading begun earlier could not be found.
    ReadingManifest progressed = library.matching();
    progressed.parts.front().status = "complete";
    progressed.parts.front().duration = 1.25;
    library.add("Output-00000000000000aa", progressed, 1'700'000'000);
    EXPECT_EQ(library.search(), progressed);
}

TEST(ReadingResumeSearch, TheVoicesOfVoiceAndTheOutputsSpellings) {
    Library library;
    library.add("Output-00000000000000aa", library.matching("flite:slt"), 1'700'000'000);
    // The only saved reading is in "flite:slt", so a set without that voice finds nothing; adding
    // the voice to the set finds it again.
    EXPECT_EQ(library.search(library.query(std::set<std::string>{"flite:kal"})), std::nullopt);
    EXPECT_TRUE(library.search(library.query(std::set<std::string>{"flite:kal", "flite:slt"})));

    // An extension in capitals is accepted as an audio book too, and finds the reading saved under
    // that same spelling.
    ReadingResumeVoice::SavedQuery capitals = library.query();
    capitals.output = (library.books / "Book.M4A").string();
    ReadingManifest upper = library.matching();
    upper.output = RawFilePath::url(*capitals.output);
    library.add("Output-00000000000000bb", upper, 1'700'000'100);
    EXPECT_EQ(library.search(capitals), upper);

    ReadingResumeVoice::SavedQuery other = library.query();
    // Another extension, or no output at all, finds nothing, although the other settings match
    // saved readings.
    other.output = (library.books / "Book.mp3").string();
    EXPECT_EQ(library.search(other), std::nullopt);
    other.output.reset();
    EXPECT_EQ(library.search(other), std::nullopt);

    // A folder named as the output: the fitted name inside it.
    ReadingResumeVoice::SavedQuery inFolder = library.query();
    // The output is an existing folder, so the file name from query(), "Book.m4a", is looked for
    // inside it. That makes it the same output as the first saved reading.
    inFolder.output = library.books.string();
    EXPECT_EQ(library.search(inFolder), library.matching());

    // The stored path reaches the file through a link to its folder.
    fs::create_symlink(library.books, library.folder / "Linked");
    Library& same = library;
    ReadingManifest linked = same.matching();
    // The stored text differs from the path asked for, but both lead to the same folder. This
    // manifest has the newest date, so it wins as soon as the link is resolved.
    linked.output = (library.folder / "Linked" / "Book.m4a").string();
    linked.status = "linked";
    library.add("Output-00000000000000cc", linked, 1'800'000'000);
    EXPECT_EQ(library.search()->status, "linked");
}

// The output asked for is the reading's own folder. The manifest has another source hash and no
// rate, and its folder name is not a hashed one, so an ordinary search would pass it over; here it
// is returned unchanged.
TEST(ReadingResumeSearch, AReadingsOwnFolderIsTakenAsItIsUnlessVoiceNamesAnother) {
    Library library;
    ReadingManifest own = library.matching("pocket:en:alba");
    own.sourceSHA256 = std::string(64, 'f');
    own.rate.reset();
    const fs::path work = library.add("5A1B2C3D-0000-0000-0000-000000000000", own, 1'700'000'000);
    ReadingResumeVoice::SavedQuery asked = library.query();
    asked.output = work.string();
    EXPECT_EQ(library.search(asked), own);
    asked.voices = std::set<std::string>{"pocket:en:alba"};
    EXPECT_EQ(library.search(asked), own);
    asked.voices = std::set<std::string>{"flite:slt"};
    // Naming a different voice is an error and not an empty answer, since the reading was pointed
    // at directly and cannot go on in that voice.
    EXPECT_EQ(thrownMessage([&] { library.search(asked); }),
              "This reading was started with Natural \u2014 Alba (English); resume it with that voice, or without "
              "--voice.");
}

// Being current counts before being recent. Of two outdated readings the newer is found, so that
// voice() can explain the refusal, but a current one wins even with the oldest date.
TEST(ReadingResumeSearch, AnOlderNaturalRevisionIsFoundOnlyWithoutACurrentOneAndThenRefused) {
    Library library;
    ReadingManifest old = library.matching("pocket:en:alba");
    old.modelRevision = older;
    library.add("Output-00000000000000aa", old, 1'900'000'000);
    ReadingManifest none = library.matching("pocket:en:alba");
    none.modelRevision.reset();
    none.status = "none";
    library.add("Output-00000000000000bb", none, 1'800'000'000);
    const std::optional<ReadingManifest> found = library.search();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->modelRevision, older);
    // The search only finds the reading; the refusal comes from voice(), although the English
    // voices are installed.
    EXPECT_EQ(thrownMessage([&] { ReadingResumeVoice::voice(*found, {NaturalVoicePack::english}); }),
              "This reading was started with Natural \u2014 Alba (English) from another version of the natural "
              "voices (" + older + "); its parts cannot be joined with the current ones, so it cannot be resumed. "
              "Make it again without --resume.");

    // Dated 900 million seconds before the first manifest and still preferred, because its
    // revision is the current one.
    library.add("Output-00000000000000cc", library.matching("pocket:en:alba"), 1'000'000'000);
    EXPECT_EQ(library.search(), library.matching("pocket:en:alba"));

    // A system voice recording a revision loses to one without.
    Library system;
    ReadingManifest stray = system.matching();
    // For a system voice the expected revision is none, so even the current natural revision
    // counts as a mismatch, and the older manifest without one is chosen.
    stray.modelRevision = current;
    system.add("Output-00000000000000aa", stray, 1'900'000'000);
    system.add("Output-00000000000000bb", system.matching(), 1'000'000'000);
    EXPECT_EQ(system.search(), system.matching());
}

TEST(ReadingResumeSearch, RunsOffTheExecutorFromTheScriptAndStopsWhenCancelled) {
    Library library;
    library.add("Output-00000000000000aa", library.matching(), 1'700'000'000);
    NaturalRenderingTestSupport::MainThread thread;
    // This form takes the script itself and returns a task, which needs a thread to drive it. The
    // answer must equal that of the direct search.
    EXPECT_EQ(thread.run(ReadingResumeVoice::saved(library.query(), library.script)), library.matching());

    const auto cancelled = thread.start(ReadingResumeVoice::saved(library.query(), library.script));
    // Cancelled right after the start and before this test pumps the thread again. The task must
    // then end with CancellationError and not with a found manifest.
    cancelled.cancel();
    ASSERT_TRUE(thread.pumpUntil([&] { return cancelled.isFinished(); }));
    EXPECT_THROW(cancelled.get(), CancellationError);
}

TEST(ReadingResumeVoice, TheVoiceOfAResumedReading) {
    const auto manifestOf = [](std::string voice, std::optional<std::string> revision) {
        ReadingManifest manifest;
        manifest.voiceIdentifier = std::move(voice);
        manifest.modelRevision = std::move(revision);
        return manifest;
    };
    const std::set<NaturalVoicePack> english{NaturalVoicePack::english};
    // `answer` is either the voice to use or the full text of the refusal. The rows cover system
    // voices, which need no installed pack, then an installed natural voice, a missing pack in two
    // languages, an unknown speaker and a missing revision.
    const struct {
        ReadingManifest manifest;
        std::set<NaturalVoicePack> installed;
        const char* answer;
    } cases[] = {
        {manifestOf("flite:slt", std::nullopt), {}, "flite:slt"},
        {manifestOf("espeak-ng:gone", current), {}, "espeak-ng:gone"},
        {manifestOf("pocket:en:alba", current), english, "pocket:en:alba"},
        {manifestOf("pocket:en:alba", current), {NaturalVoicePack::french},
         "This reading was started with Natural \u2014 Alba (English), and the English natural voices are no longer "
         "installed. Run murmel setup --natural-voices, then resume."},
        {manifestOf("pocket:fr:estelle", current), english,
         "This reading was started with Natural \u2014 Estelle (French), and the French natural voices are no longer "
         "installed. Run murmel setup --natural-voices --language fr, then resume."},
        {manifestOf("pocket:en:nobody", current), english,
         "The voice this reading was started with is not available: pocket:en:nobody"},
        {manifestOf("pocket:en:alba", std::nullopt), english,
         "This reading was started with Natural \u2014 Alba (English) from another version of the natural voices "
         "(unknown); its parts cannot be joined with the current ones, so it cannot be resumed. Make it again "
         "without --resume."},
    };
    for (const auto& [manifest, installed, answer] : cases) {
        std::string got;
        const std::string thrown = thrownMessage([&] { got = ReadingResumeVoice::voice(manifest, installed); });
        // "no error" is what the helper gives when nothing was thrown. In that case the returned
        // voice is compared, otherwise the message.
        EXPECT_EQ(thrown == "no error" ? got : thrown, answer) << manifest.voiceIdentifier;
    }
}

TEST(ReadingResumeVoice, TheRevisionCheckRefusesOnlyNaturalReadingsOfAnotherRevision) {
    // The advice is passed in by the caller and ends the message, so the same check can give
    // different instructions in different places.
    const auto check = [](std::string voice, std::optional<std::string> revision) {
        ReadingManifest manifest;
        manifest.voiceIdentifier = std::move(voice);
        manifest.modelRevision = std::move(revision);
        return thrownMessage([&] { ReadingResumeVoice::checkRevision(manifest, "Delete it and make it again."); });
    };
    // A system voice passes with an outdated revision and with none, as its parts do not depend on
    // the natural models.
    EXPECT_EQ(check("flite:slt", older), "no error");
    EXPECT_EQ(check("flite:slt", std::nullopt), "no error");
    EXPECT_EQ(check("pocket:en:alba", current), "no error");
    // A natural voice without a known name is quoted by its identifier, and the revision is still
    // checked.
    EXPECT_EQ(check("pocket:en:unknown", older),
              "This reading was started with pocket:en:unknown from another version of the natural voices (" + older +
                  "); its parts cannot be joined with the current ones, so it cannot be resumed. Delete it and make it "
                  "again.");
}

}  // namespace ReadingResumeVoiceTests
}  // namespace auren
