/*
 * Drives ReadingLibrary::deleteFiles against real files in a temporary home folder, checking both
 * the result it returns and what is left on disk. A Library fixture lays out the home, Trash,
 * render cache, saved text and list. A test then bends the files, the manifest or the entry into
 * one situation, calls remove and compares the outcome. The request is built from the entry held
 * in memory, so changes to it must come before remove runs. The last few tests leave deletion
 * aside and call isRenderCache, asideCandidates and mayHaveJoined directly.
 */
#include "AurenContent/ReadingLibrary/Deletion/ReadingLibraryDelete.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingLibrary/ReadingTemporaries.hpp"
#include "AurenContent/ReadingLocks/ReadingDirectoryLock.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/Trash.hpp"
#include "ReadingLocks/ReadingLockProbe.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadingLibraryDeleteTests {

namespace fs = std::filesystem;
using ReadingLibrary::DeleteRequest;
using ReadingLibrary::DeleteResult;
using testsupport::EnvironmentScope;
using testsupport::readFile;
using testsupport::ReadingLockProbe;
using testsupport::TemporaryFolder;
using testsupport::writeFile;

// Written as the output and also hashed into the manifest and the entry, so a file with any other
// bytes no longer matches its record.
const std::string madeBytes = "the audio book as it was made";

// The result as text, so that a failure shows it.
std::string shown(const DeleteResult& result) {
    // The quotes tell a text that reads none from an absent value, and an empty text shows as a
    // pair of quotes.
    const auto field = [](const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "none"; };
    return "problem " + field(result.problem) + ", aside " + field(result.aside) + ", note " + field(result.note);
}

// A home folder with its Trash, a Reading list, its Readings folder with
// one render cache folder, and a reading whose audio book goes to
// ~/Books/Moby Dick.m4a.
struct Library {
    // Members are initialised in the order they are declared and most are built from earlier ones,
    // so moving a line can make a path start from an empty string. The folder comes first and is
    // therefore destroyed last, after HOME has been restored.
    TemporaryFolder root;
    // Canonical, so that expected messages match even where the system's temporary folder is
    // reached through a symbolic link.
    std::string base = fs::canonical(root.path()).string();
    std::string home = base + "/home";
    // Replaces HOME for as long as the fixture lives. The note that shortens the folder to ~/Books
    // depends on it.
    EnvironmentScope homeScope{"HOME", home};
    // Handed to Trash::homeTrash, so that trashed files land under the temporary home, where
    // trashFiles and trashInfo look for them.
    Environment environment{{"HOME", home}, {"XDG_DATA_HOME", home + "/.local/share"}};
    std::string trashFiles = home + "/.local/share/Trash/files";
    std::string trashInfo = home + "/.local/share/Trash/info";
    std::string readings = base + "/Readings";
    // The name has to pass isRenderCache, Output- and sixteen lowercase hex digits directly inside
    // readings, or deletion would leave the folder in place.
    std::string cache = readings + "/Output-0123456789abcdef";
    std::string books = home + "/Books";
    std::string output = books + "/Moby Dick.m4a";
    SystemEnv env = SystemEnv::system();
    ReadingLibraryStore store{base + "/ReadingLibrary", env};
    ReadingEntry entry = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(1'718'007'300),
                                            ReadingSource::file("/books/moby.txt"), std::nullopt, 1.0);
    // Captures this, so a Library must not be copied or moved: the copied step would still use the
    // first object's environment and env. The file argument is where the audio book lies at that
    // moment, while original is the place the Trash records for restoring it.
    ReadingLibrary::TrashStep trash = [this](const std::string& file, const std::string& original) {
        Trash::moveInto(file, Trash::homeTrash(environment), original, env.wallNow(), env);
    };

    // Creates the Trash folder but not its files folder, which lets a test prove that nothing was
    // trashed by finding trashFiles absent. The entry gets its output and cache before it is
    // saved. Later changes to entry stay in memory, and the stored list is matched by id alone.
    Library() {
        fs::create_directories(cache + "/parts");
        fs::create_directories(books);
        fs::create_directories(home + "/.local/share/Trash");
        entry.output = output;
        entry.cache = cache;
        store.saveDocument(ReadableDocument("Moby Dick", std::nullopt, "en", {{std::nullopt, 0, {"Call me Ishmael."}}}),
                           entry.id);
        store.save({entry}, true);
    }

    // An empty suffix gives the folder for a finished audio book, and .partial the one for a
    // partly written output.
    std::string asideFolder(const std::string& suffix = "") const {
        return books + "/.auren-delete-" + entry.id.uuidString() + suffix;
    }
    std::string document() const { return base + "/ReadingLibrary/Documents/" + entry.id.uuidString() + ".json"; }
    // The sixteen characters of the lock key that leftover join files and the publication aside
    // carry in their names, which ties them to this cache folder.
    std::string key() const { return ReadingDirectoryLock::key(cache).substr(0, 16); }

    // The manifest of a render that joined and published the output.
    void saveManifest(const std::function<void(ReadingManifest&)>& change = {}) const {
        // Starts from a manifest with one complete part and the digest and size of madeBytes. The
        // change callback runs after all of that and just before saving, so it can override or
        // reset any field. An empty callback is skipped.
        ReadingManifest manifest;
        manifest.sourceSHA256 = std::string(64, 'a');
        manifest.voiceIdentifier = "espeak:en";
        manifest.output = output;
        manifest.outputSHA256 = ReadingFileIO::sha256(madeBytes);
        manifest.outputSize = static_cast<std::int64_t>(madeBytes.size());
        ReadingPart part;
        part.status = std::string(ReadingPart::complete);
        manifest.parts = {part};
        if (change) change(manifest);
        save(manifest, cache + "/manifest.json", FileSteps::system());
    }
    // A finished reading: the output as made, its digest in the entry.
    void finish() {
        // The digest is recorded twice, in the manifest and in the entry. Some tests rely on the
        // entry's copy alone, for example after the manifest has moved elsewhere.
        writeFile(output, madeBytes);
        saveManifest();
        entry.state = ReadingEntry::State::done;
        entry.outputSHA256 = ReadingFileIO::sha256(madeBytes);
    }

    // An empty step falls back to the fixture's working Trash, so a test can fail once with its
    // own step and then call remove() to try again.
    DeleteResult remove(const ReadingLibrary::TrashStep& step = {}) {
        return ReadingLibrary::deleteFiles(env, DeleteRequest{entry, readings, store, step ? step : trash});
    }
    // What the Reading list does with the result: a clean deletion takes
    // the entry out of the list.
    std::vector<ReadingEntry> listAfter(const DeleteResult& result) {
        // Only a problem keeps the entry; a result that carries just a note still counts as a
        // clean deletion. The list is saved and loaded again, so the returned entries are those
        // that reached the disk.
        std::vector<ReadingEntry> entries = store.load().entries;
        if (!result.problem) std::erase_if(entries, [&](const ReadingEntry& e) { return e.id == entry.id; });
        store.save(entries, false);
        return store.load().entries;
    }
};

// Covers the whole clean path. The leftover join carries this cache's key and has to go, while
// Notes.txt in the same folder shows that the cleaning goes by name and does not empty Books.
TEST(ReadingLibraryDelete, AFinishedReadingGoesToTheTrashWithEverythingItMade) {
    Library library;
    library.finish();
    const std::string join = library.books + "/.auren-join-" + library.key() + "-" + newUUIDString() + ".m4a";
    writeFile(join, "a join an earlier run left");
    writeFile(library.books + "/Notes.txt", "the user's own file");

    const DeleteResult result = library.remove();

    // A default DeleteResult has no problem, no aside and no note, which is what a complete
    // deletion returns.
    EXPECT_EQ(shown(result), shown(DeleteResult{}));
    EXPECT_EQ(readFile(library.trashFiles + "/Moby Dick.m4a"), madeBytes);
    const std::string info = readFile(library.trashInfo + "/Moby Dick.m4a.trashinfo");
    // The recorded path must be the one in Books, not the aside folder the file passes through, or
    // a restore would put it in the wrong place. The space is percent-encoded as %20.
    EXPECT_NE(info.find("Path=" + library.books + "/Moby%20Dick.m4a\n"), std::string::npos) << info;
    EXPECT_FALSE(fs::exists(library.output));
    EXPECT_FALSE(fs::exists(library.asideFolder()));
    EXPECT_FALSE(fs::exists(join));
    EXPECT_FALSE(fs::exists(library.cache));
    EXPECT_FALSE(fs::exists(library.document()));
    EXPECT_EQ(readFile(library.books + "/Notes.txt"), "the user's own file");
    EXPECT_TRUE(library.listAfter(result).empty());
}

TEST(ReadingLibraryDelete, AReadingBeingMadeByAnotherProcessIsLeftAlone) {
    Library library;
    library.finish();
    // Set beforehand to show that a refused deletion hands back the aside already recorded instead
    // of dropping it.
    library.entry.outputAside = library.asideFolder() + "/Moby Dick.m4a";
    // The probe holds the lock from another process. Reading its held line first guarantees that
    // the lock is taken before remove runs; without that wait the deletion could win the race.
    ReadingLockProbe holder("directory", library.cache);
    ASSERT_EQ(holder.next(), "held " + std::to_string(holder.pid()));

    const DeleteResult result = library.remove();

    EXPECT_EQ(shown(result), shown(DeleteResult{"It is being made by another process (murmel read); stop that first, then Delete "
                                    "again.",
                                    library.asideFolder() + "/Moby Dick.m4a", std::nullopt}));
    EXPECT_EQ(readFile(library.output), madeBytes);
    EXPECT_TRUE(fs::exists(library.cache + "/manifest.json"));
    EXPECT_TRUE(fs::exists(library.document()));
    EXPECT_FALSE(fs::exists(library.trashFiles));
    EXPECT_EQ(library.listAfter(result).size(), 1u);
    // Once the holder has ended, the same request succeeds, so the lock was all that stood in the
    // way and the refusal left nothing behind that blocks a retry.
    EXPECT_EQ(holder.finish(), 0);

    EXPECT_EQ(shown(library.remove()), shown(DeleteResult{}));
    EXPECT_FALSE(fs::exists(library.cache));
}

// What is at the output path when it is not the file the reading made.
TEST(ReadingLibraryDelete, AFileTheReadingDidNotMakeIsNeverTrashed) {
    const struct {
        const char* name;
        std::function<void(Library&)> setUp;
        std::function<std::string(const Library&)> problem;
        std::function<std::string(const Library&)> note;
        // The rest of the reading goes: render cache and saved text.
        bool restRemoved;
    } cases[] = {
        {"the finished audio book edited since",
         [](Library& l) {
             // The new bytes no longer give the recorded digest, so the file stays and a note says
             // why. The entry is done, so the rest of the reading is still removed.
             l.finish();
             writeFile(l.output, "the audio book with a new cover");
         },
         [](const Library&) { return std::string(); },
         [](const Library&) {
             return std::string("Moby Dick.m4a changed since it was made, so it was left in place at ~/Books.");
         },
         true},
        {"a stranger's file where a stopped reading was being saved",
         [](Library& l) {
             // The manifest says a file was being published, but with the identity of
             // elsewhere.m4a rather than of the file at the output path. With no digest either,
             // ownership cannot be settled, so deletion stops and keeps the cache and the saved
             // text.
             l.saveManifest([&](ReadingManifest& m) {
                 m.parts[0].status = std::string(ReadingPart::pending);
                 m.outputSHA256.reset();
                 writeFile(l.books + "/elsewhere.m4a", "x");
                 m.publishing = *ExclusivePublisher::FileIdentity::lookup(l.books + "/elsewhere.m4a");
             });
             l.entry.state = ReadingEntry::State::stopped;
             writeFile(l.output, "somebody's recording");
         },
         [](const Library& l) {
             return "A file is at " + l.output +
                    ", where this reading was being saved when it stopped, and it cannot be told whether it is this "
                    "reading's. Remove it in the file manager if it is, then Delete again. Try Delete again.";
         },
         [](const Library&) { return std::string(); }, false},
        {"a file where a reading that recorded nothing would have gone",
         [](Library& l) {
             // No manifest was saved and the entry holds no digest, so nothing links the reading
             // to the file. It is left without a note, and the rest goes.
             l.entry.state = ReadingEntry::State::failed;
             writeFile(l.output, "somebody's recording");
         },
         [](const Library&) { return std::string(); }, [](const Library&) { return std::string(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        c.setUp(library);
        // Read before the deletion, so one comparison covers each case whatever bytes its setup
        // wrote.
        const std::string before = readFile(library.output);

        const DeleteResult result = library.remove();

        const std::string problem = c.problem(library);
        const std::string note = c.note(library);
        // An empty string in the table stands for no value, so it is turned into nullopt before
        // comparing.
        EXPECT_EQ(result.problem, problem.empty() ? std::nullopt : std::optional<std::string>(problem));
        EXPECT_EQ(result.note, note.empty() ? std::nullopt : std::optional<std::string>(note));
        EXPECT_EQ(result.aside, std::nullopt);
        EXPECT_EQ(readFile(library.output), before);
        EXPECT_FALSE(fs::exists(library.trashFiles + "/Moby Dick.m4a"));
        EXPECT_FALSE(fs::exists(library.asideFolder()));
        EXPECT_EQ(fs::exists(library.cache), !c.restRemoved);
        EXPECT_EQ(fs::exists(library.document()), !c.restRemoved);
    }
}

// A Delete that stopped after it moved the audio book aside, then Delete again.
TEST(ReadingLibraryDelete, DeleteAgainFinishesWhatAnEarlierDeleteLeft) {
    const struct {
        const char* name;
        // The first row's text has to stay equal to madeBytes, because its digest is what proves
        // that the file left aside is the reading's own.
        const char* asideBytes;
        bool finished;
    } cases[] = {
        {"the reading's own audio book", "the audio book as it was made", true},
        {"a file that is not the reading's", "a file somebody put there", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        library.finish();
        // Imitates a deletion that stopped between moving the file aside and trashing it. The
        // entry's outputAside stays unset, so the leftover has to be found through the folder name
        // derived from the entry's id.
        fs::remove(library.output);
        const std::string aside = library.asideFolder() + "/Moby Dick.m4a";
        fs::create_directories(library.asideFolder());
        writeFile(aside, c.asideBytes);

        const DeleteResult result = library.remove();

        if (c.finished) {
            EXPECT_EQ(shown(result), shown(DeleteResult{}));
            EXPECT_EQ(readFile(library.trashFiles + "/Moby Dick.m4a"), madeBytes);
            EXPECT_FALSE(fs::exists(library.asideFolder()));
            EXPECT_FALSE(fs::exists(library.cache));
        } else {
            // The bytes do not match the digest, so the file is neither trashed nor moved. Its
            // path is returned as aside, and the cache and saved text are kept for the next
            // attempt.
            EXPECT_EQ(shown(result), shown(DeleteResult{"An earlier Delete left Moby Dick.m4a at " + aside +
                                                ", and it is not this reading's file as it was made. Move it back or "
                                                "remove it in the file manager, then Delete again. Try Delete again.",
                                            aside, std::nullopt}));
            EXPECT_EQ(readFile(aside), c.asideBytes);
            EXPECT_TRUE(fs::exists(library.cache));
            EXPECT_TRUE(fs::exists(library.document()));
        }
    }
}

// A step that fails keeps the entry; once the cause is gone, Delete again
// finishes.
TEST(ReadingLibraryDelete, AFailedStepAsksForDeleteAgain) {
    const struct {
        const char* name;
        // Makes the step fail; gives what undoes that.
        std::function<std::function<void()>(Library&, ReadingLibrary::TrashStep&)> fault;
        std::function<std::string(const Library&)> problem;
        // The audio book is still at its place after the failure.
        bool outputKept;
    } cases[] = {
        {"the Trash refuses the audio book",
         [](Library&, ReadingLibrary::TrashStep& trash) {
             // Replaces just the copy passed to the first remove. The fixture's own step still
             // works, so there is nothing to repair.
             trash = [](const std::string&, const std::string&) { throw AurenError::io("The Trash is full."); };
             return [] {};
         },
         [](const Library&) {
             return std::string("Moby Dick.m4a could not be moved to the Trash: The Trash is full. Try Delete again.");
         },
         true},
        {"the saved text cannot be removed",
         [](Library& l, ReadingLibrary::TrashStep&) {
             // A folder with something in it takes the place of the saved text, so removing it as
             // a file fails. The audio book is already in the Trash by then, which is why
             // outputKept is false for this case.
             const std::string document = l.document();
             fs::remove(document);
             fs::create_directories(document + "/inside");
             return [document] { fs::remove_all(document); };
         },
         [](const Library& l) {
             return "Its saved text could not be removed: Could not remove " + l.document() +
                    ": Is a directory. Try Delete again.";
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        library.finish();
        // A copy, so that a fault can swap the step without changing the one the retry uses.
        ReadingLibrary::TrashStep trash = library.trash;
        const std::function<void()> repair = c.fault(library, trash);

        const DeleteResult failed = library.remove(trash);

        EXPECT_EQ(shown(failed), shown(DeleteResult{c.problem(library), std::nullopt, std::nullopt}));
        EXPECT_EQ(fs::exists(library.output), c.outputKept);
        EXPECT_EQ(fs::exists(library.trashFiles + "/Moby Dick.m4a"), !c.outputKept);
        // Holds for both cases: when the Trash refuses the file, it must be back at its output
        // path and not stranded in the aside folder.
        EXPECT_FALSE(fs::exists(library.asideFolder()));
        EXPECT_EQ(library.listAfter(failed).size(), 1u);

        repair();
        // In the second case the audio book was trashed by the first attempt and the repair
        // removed the document's path altogether. The retry must therefore accept that both are
        // already gone and still report a clean result.
        const DeleteResult again = library.remove();
        EXPECT_EQ(shown(again), shown(DeleteResult{}));
        EXPECT_EQ(readFile(library.trashFiles + "/Moby Dick.m4a"), madeBytes);
        EXPECT_FALSE(fs::exists(library.cache));
        EXPECT_TRUE(library.listAfter(again).empty());
    }
}

TEST(ReadingLibraryDelete, AnAsideFolderInTheWayStopsTheMove) {
    Library library;
    library.finish();
    fs::create_directories(library.asideFolder());
    // The name differs from the audio book's, so this is not a leftover to finish but a foreign
    // file occupying the folder the move needs. Both files must keep their bytes.
    writeFile(library.asideFolder() + "/Other.m4a", "something else");

    const DeleteResult result = library.remove();

    EXPECT_EQ(result.problem, "Moby Dick.m4a was not moved: " + library.asideFolder() +
                                  ", left by an earlier Delete, is in the way. Remove it in the file manager, then "
                                  "Delete again. Try Delete again.");
    EXPECT_EQ(readFile(library.output), madeBytes);
    EXPECT_EQ(readFile(library.asideFolder() + "/Other.m4a"), "something else");
    EXPECT_TRUE(fs::exists(library.cache));
}

TEST(ReadingLibraryDelete, APartlyWrittenOutputIsRemovedOnlyWhileItIsTheOneBeingWritten) {
    Library library;
    writeFile(library.output, "the audio");
    library.saveManifest([&](ReadingManifest& m) {
        // The file holds other bytes than the digest in the manifest, so its recorded identity is
        // what shows that it belongs to the reading. It ends up in the Trash, and the .partial
        // folder it may pass through must not remain.
        m.publishing = *ExclusivePublisher::FileIdentity::lookup(library.output);
    });
    library.entry.state = ReadingEntry::State::stopped;

    EXPECT_EQ(shown(library.remove()), shown(DeleteResult{}));
    EXPECT_EQ(readFile(library.trashFiles + "/Moby Dick.m4a"), "the audio");
    EXPECT_FALSE(fs::exists(library.asideFolder(".partial")));
    EXPECT_FALSE(fs::exists(library.cache));
}

// The output folder is on a drive that is not connected.
TEST(ReadingLibraryDelete, AnOutputFolderThatCannotBeReached) {
    const std::string reason = "the drive or share \u201CStick\u201D is not connected";
    const struct {
        const char* name;
        std::function<void(Library&)> setUp;
        std::string problem;
        bool restRemoved;
    } cases[] = {
        {"a finished reading, whose digest is recorded",
         [](Library& l) {
             // No audio book is written in any of these cases. Here the recorded digest says that
             // one exists, so deletion waits for the drive instead of forgetting the file.
             l.saveManifest();
             l.entry.state = ReadingEntry::State::done;
             l.entry.outputSHA256 = ReadingFileIO::sha256(madeBytes);
         },
         "Moby Dick.m4a is unavailable: " + reason + ". Connect it, then Delete again.", false},
        {"a stopped render whose parts were all made",
         [](Library& l) {
             // With every part complete a join may have begun and left files in the unreachable
             // folder, so the cache has to stay until they can be cleared.
             l.saveManifest([](ReadingManifest& m) { m.outputSHA256.reset(); });
             l.entry.state = ReadingEntry::State::stopped;
         },
         "Books is unavailable: " + reason +
             ", and what its render left there cannot be removed. Connect it, then Delete again. Try Delete again.",
         false},
        {"a stopped render with parts still to make",
         [](Library& l) {
             // A pending part means that no join can have started, so nothing can be waiting on
             // the drive and the reading is removed without it.
             l.saveManifest([](ReadingManifest& m) {
                 m.outputSHA256.reset();
                 m.parts[0].status = std::string(ReadingPart::pending);
             });
             l.entry.state = ReadingEntry::State::stopped;
         },
         "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        const std::string media = library.base + "/media";
        fs::create_directories(media + "/Stick/Books");
        // Makes media count as the folder where drives appear, so Stick is reported as not
        // connected although the test created a plain folder there. The scope has to outlive the
        // remove call.
        const ReadingOverrides::Scope volumes({.volumesFolder = media});
        // Both copies of the path must change, and before setUp runs: saveManifest records
        // library.output, while deletion reads the entry's.
        library.output = media + "/Stick/Books/Moby Dick.m4a";
        library.entry.output = library.output;
        library.entry.outputAside = library.base + "/kept/Moby Dick.m4a";
        c.setUp(library);

        const DeleteResult result = library.remove();

        EXPECT_EQ(result.problem, c.problem.empty() ? std::nullopt : std::optional<std::string>(c.problem));
        EXPECT_EQ(fs::exists(library.cache), !c.restRemoved);
        EXPECT_EQ(fs::exists(library.document()), !c.restRemoved);
    }
}

TEST(ReadingLibraryDelete, AReadingNeverRenderedLosesOnlyItsSavedText) {
    Library library;
    library.entry.output.reset();
    library.entry.cache.reset();
    // With neither output nor cache in the entry there is no lock folder, manifest or audio book
    // to deal with, and the missing values must not count as a problem.
    fs::remove_all(library.cache);

    EXPECT_EQ(shown(library.remove()), shown(DeleteResult{}));
    EXPECT_FALSE(fs::exists(library.document()));
}

TEST(ReadingLibraryDelete, ACacheThatIsNotARenderCacheIsNeverRemoved) {
    Library library;
    library.finish();
    // Uppercase digits are the one thing wrong with this name. The real manifest is moved inside,
    // so the folder's contents cannot be the reason it is kept. The audio book is still trashed,
    // since the entry holds its digest.
    const std::string foreign = library.readings + "/Output-0123456789ABCDEF";
    fs::create_directories(foreign);
    fs::rename(library.cache + "/manifest.json", foreign + "/manifest.json");
    library.entry.cache = foreign;

    EXPECT_EQ(shown(library.remove()), shown(DeleteResult{}));
    EXPECT_TRUE(fs::exists(foreign + "/manifest.json"));
    EXPECT_EQ(readFile(library.trashFiles + "/Moby Dick.m4a"), madeBytes);
    EXPECT_FALSE(fs::exists(library.document()));
}

TEST(ReadingLibraryDelete, RenderCacheNames) {
    // The name needs exactly sixteen lowercase hex digits, so fifteen, seventeen or a final g
    // fail, and the folder must sit directly in Readings. A dot segment and a trailing slash do
    // not matter.
    const struct {
        const char* path;
        bool cache;
    } cases[] = {
        {"/r/Readings/Output-0123456789abcdef", true},
        {"/r/Readings/./Output-0123456789abcdef/", true},
        {"/r/Readings/Output-0123456789ABCDEF", false},
        {"/r/Readings/Output-0123456789abcde", false},
        {"/r/Readings/Output-0123456789abcdefa", false},
        {"/r/Readings/Output-0123456789abcdeg", false},
        {"/r/Readings/Sub/Output-0123456789abcdef", false},
        {"/r/Elsewhere/Output-0123456789abcdef", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadingLibrary::isRenderCache(c.path, "/r/Readings"), c.cache) << c.path;
}

TEST(ReadingLibraryDelete, AsideCandidatesInTheOrderTheyAreCleared) {
    Library library;
    const std::string publication = ReadingTemporaries::publicationAside(library.output, library.key());
    // The order is part of the contract: the finished aside, the partial aside, then the one left
    // by publishing.
    EXPECT_EQ(ReadingLibrary::asideCandidates(library.entry),
              (std::vector<std::string>{library.asideFolder() + "/Moby Dick.m4a",
                                        library.asideFolder(".partial") + "/Moby Dick.m4a", publication}));
    // A recorded aside equal to a derived one is not listed twice, so the count stays at three. A
    // different one is appended at the end.
    library.entry.outputAside = publication;
    EXPECT_EQ(ReadingLibrary::asideCandidates(library.entry).size(), 3u);
    library.entry.outputAside = library.base + "/kept/Moby Dick.m4a";
    EXPECT_EQ(ReadingLibrary::asideCandidates(library.entry).back(), library.base + "/kept/Moby Dick.m4a");
    // Without an output the list is empty, even though outputAside is still set.
    library.entry.output.reset();
    EXPECT_TRUE(ReadingLibrary::asideCandidates(library.entry).empty());
}

TEST(ReadingLibraryDelete, WhetherARenderMayHaveJoined) {
    // The answer is false only where a join can be ruled out: there is no cache folder, or a part
    // is unfinished. A missing or undecodable manifest gives true, so doubt leads to looking for
    // leftovers. An empty parts list also counts as all complete.
    const struct {
        const char* name;
        std::function<void(Library&)> setUp;
        bool joined;
    } cases[] = {
        {"no cache folder", [](Library& l) { fs::remove_all(l.cache); }, false},
        {"no manifest", [](Library&) {}, true},
        {"a manifest that does not decode", [](Library& l) { writeFile(l.cache + "/manifest.json", "{"); }, true},
        {"every part complete", [](Library& l) { l.saveManifest(); }, true},
        {"no parts", [](Library& l) { l.saveManifest([](ReadingManifest& m) { m.parts.clear(); }); }, true},
        {"a part still pending",
         [](Library& l) {
             l.saveManifest([](ReadingManifest& m) {
                 // One complete and one pending part: a single unfinished part is enough to rule
                 // out a join.
                 m.parts.push_back(m.parts[0]);
                 m.parts[1].status = std::string(ReadingPart::pending);
             });
         },
         false},
    };
    for (const auto& c : cases) {
        Library library;
        c.setUp(library);
        EXPECT_EQ(ReadingLibrary::mayHaveJoined(library.cache), c.joined) << c.name;
    }
}

}  // namespace ReadingLibraryDeleteTests
}  // namespace auren
