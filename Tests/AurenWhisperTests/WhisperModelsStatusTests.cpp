/*
 * Checks when a model on disk counts as installed, what is said when it does not, and how
 * installing and removing behave while the install lock is taken. The tests build a folder tree
 * through WhisperModelsFixture, damage or lock it, and then ask WhisperModels for its verdict. The
 * fixture also records notices, progress values, waits, server requests and loaded models, so a
 * test can show that nothing was downloaded as well as what was returned. Tests with a lock holder
 * create the root folder before the lock is taken.
 */
#include <gtest/gtest.h>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenWhisper/WhisperModelCatalog.hpp"
#include "Support/LockContention.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"
#include "WhisperModelsFixture.hpp"

namespace auren {
namespace WhisperModelsStatusTests {

using namespace auren::testsupport;

// Asks installed() and status() about the same folder in each case, so the yes-or-no answer and
// the reported state have to agree. The damage leaves one thing wrong at a time: the marker's
// content, its presence, or the model file's size, kind or presence. A check dropped from the
// acceptance rules then shows up as one named failure.
TEST(WhisperModelsStatus, OnlyAWholeMarkedModelFileCountsAsInstalled) {
    struct Case {
        const char* name;
        std::function<void(WhisperModelsFixture&)> damage;
    };
    const std::vector<Case> cases = {
        {"a marker of another model", [](WhisperModelsFixture& f) { f.plantInstalled("other-model"); }},
        {"a model file a byte short",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             // Dropping the first byte leaves a regular file beside a valid marker, so the length
             // is wrong while the file's kind and its record are right.
             writeFile(f.installedFile(), f.body.substr(1));
         }},
        {"a folder in the model file's place",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             // The file has to go before a folder can take its name; left in place, it would still
             // be the planted model.
             fs::remove(f.installedFile());
             fs::create_directory(f.installedFile());
         }},
        {"a link in the model file's place",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             // The link's target holds the full body, so a size read through the link is right.
             // The refusal has to come from looking at the entry itself and not at what it points
             // to.
             writeFile(f.folder / "elsewhere.bin", f.body);
             fs::remove(f.installedFile());
             fs::create_symlink(f.folder / "elsewhere.bin", f.installedFile());
         }},
        {"a marker without installedAt",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             // Valid JSON that names the right model: only the field left out may cause the
             // refusal.
             writeFile(f.final() / "installed.json",
                       R"({"model":"test-model","repository":"ggerganov/whisper.cpp","schemaVersion":1})");
         }},
        {"no marker",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             fs::remove(f.final() / "installed.json");
         }},
        {"no model file",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             fs::remove(f.installedFile());
         }},
        {"a marker that is not JSON",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             writeFile(f.final() / "installed.json", "{");
         }},
    };
    {
        // The undamaged install comes first as a control. Without it, a fixture that planted
        // something unacceptable would make all the refusals below pass for the wrong reason.
        WhisperModelsFixture f;
        f.plantInstalled(f.model);
        EXPECT_TRUE(f.installed());
        EXPECT_EQ(WhisperModels::status(f.root(), f.model, f.pin(), testsupport::testEnv()),
                  DeepModelStatus::installed);
    }
    for (const auto& c : cases) {
        // A new fixture for each case keeps one case's damage out of the next.
        WhisperModelsFixture f;
        c.damage(f);
        EXPECT_FALSE(f.installed()) << c.name;
        EXPECT_EQ(WhisperModels::status(f.root(), f.model, f.pin(), testsupport::testEnv()),
                  DeepModelStatus::notInstalled)
            << c.name;
    }
}

// Compares whole sentences, paths and byte counts included, so a change of wording in notAccepted
// has to be made here too. Two cases expect an empty text: with nothing there and with a sound
// install there is nothing to explain.
TEST(WhisperModelsStatus, AModelThatIsNotAcceptedSaysWhyInOneSentenceNamingTheFile) {
    struct Case {
        const char* name;
        std::function<void(WhisperModelsFixture&)> damage;
        // Called after the damage and with the same fixture, because the paths in the sentence
        // depend on that fixture's folders.
        std::function<std::string(WhisperModelsFixture&)> why;
    };
    // The cases below capture this helper and the next by reference, so both must be declared
    // before the table and live as long as it does.
    const auto file = [](WhisperModelsFixture& f) { return f.installedFile().string(); };
    const auto marker = [](WhisperModelsFixture& f) { return (f.final() / "installed.json").string(); };
    const std::vector<Case> cases = {
        {"nothing there", [](WhisperModelsFixture&) {}, [](WhisperModelsFixture&) { return std::string(); }},
        {"installed", [](WhisperModelsFixture& f) { f.plantInstalled(f.model); },
         [](WhisperModelsFixture&) { return std::string(); }},
        {"a model file of another size",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             writeFile(f.installedFile(), f.body.substr(1));
         },
         [&](WhisperModelsFixture& f) {
             // Both sizes come from the fixture's body: with a body of 10 bytes the sentence would
             // say that the file holds 9 bytes, not the 10 bytes as published.
             return "The model file " + file(f) + " holds " + std::to_string(f.body.size() - 1) + " bytes, not the " +
                    std::to_string(f.body.size()) + " bytes of " + f.pin().fileName() +
                    " as published, so it is not used.";
         }},
        {"no marker",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             fs::remove(f.final() / "installed.json");
         },
         [&](WhisperModelsFixture& f) {
             return "The model file " + file(f) + " was not installed by murmel setup --whisper (" + marker(f) +
                    " is missing), so it is not used.";
         }},
        {"a marker of another model", [](WhisperModelsFixture& f) { f.plantInstalled("other-model"); },
         [&](WhisperModelsFixture& f) {
             return "The model's record " + marker(f) + " names the model other-model, not test-model, so it is not used.";
         }},
        {"a marker that is not JSON",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             writeFile(f.final() / "installed.json", "{");
         },
         [&](WhisperModelsFixture& f) { return "The model's record " + marker(f) + " cannot be read, so it is not used."; }},
        {"no model file",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             fs::remove(f.installedFile());
         },
         [&](WhisperModelsFixture& f) { return "The model file " + file(f) + " is missing."; }},
        {"a link in the model file's place",
         [](WhisperModelsFixture& f) {
             f.plantInstalled(f.model);
             writeFile(f.folder / "elsewhere.bin", f.body);
             fs::remove(f.installedFile());
             fs::create_symlink(f.folder / "elsewhere.bin", f.installedFile());
         },
         [&](WhisperModelsFixture& f) {
             return "The model file " + file(f) + " is not a regular file inside the model's folder, so it is not used.";
         }},
    };
    for (const auto& c : cases) {
        WhisperModelsFixture f;
        c.damage(f);
        // An absent answer becomes an empty text here, which lets the cases without a complaint
        // share the comparison with the others.
        EXPECT_EQ(WhisperModels::notAccepted(f.final(), f.model, f.pin(), testsupport::testEnv()).value_or(""),
                  c.why(f))
            << c.name;
    }
}

// Without force, a set-up that finds a sound install reports it and stops. Progress still goes
// straight to 1.0, so a caller that waits for the end of the progress gets it.
TEST(WhisperModelsStatus, AnInstalledModelIsLeftAloneWithoutForce) {
    WhisperModelsFixture f;
    f.plantInstalled(f.model);
    f.setUp();
    EXPECT_EQ(f.notices, std::vector<std::string>{"The deep transcription model is already installed."});
    EXPECT_EQ(f.progress, std::vector<double>{1.0});
    // Nothing but the model's folder may be left in the root, whatever the set-up made there on
    // its way.
    EXPECT_EQ(namesIn(f.root()), std::vector<std::string>{"test-model"});
    EXPECT_TRUE(f.server.requests().empty());
    EXPECT_TRUE(f.loaded.empty());
}

// The lock is held by a separate process, so the set-up meets it as it would meet another running
// install. While it is held, status says downloading though no model file or staging folder
// exists. Set-up and removal both give up with the same message.
TEST(WhisperModelsStatus, ALockHeldByAnotherProcessMakesInstallAndRemovalBusy) {
    WhisperModelsFixture f;
    fs::create_directories(f.root());
    const LockHolderProcess holder(f.lockFile());
    EXPECT_TRUE(WhisperModels::lockIsHeld(f.root(), f.model, testsupport::testEnv()));
    EXPECT_EQ(WhisperModels::status(f.root(), f.model, f.pin(), testsupport::testEnv()), DeepModelStatus::downloading);
    const std::string busy =
        "The deep transcription model is being installed by another process; wait for it to finish, then try again.";
    // The real wait between attempts: the child keeps the lock through all of them.
    auto dependencies = f.dependencies();
    // Counts each wait and then hands over to the live sleep, whose result must be passed on
    // because the set-up gets its answer from this function.
    dependencies.sleep = [&f](BootClock::duration duration, std::stop_token token) {
        ++f.waits;
        return WhisperModelsDependencies::live(testsupport::testEnv()).sleep(duration, token);
    };
    EXPECT_EQ(thrownMessage([&] { f.setUpWith(dependencies); }), busy);
    // Checked before the removal below, since the sleep that comes with f.dependencies() counts in
    // the same field.
    EXPECT_EQ(f.waits, 19);
    EXPECT_EQ(thrownMessage([&] { WhisperModels::remove(f.root(), f.model, f.dependencies()); }), busy);
    // A set-up that does not get the lock must not have begun: no staging folder, no request, no
    // notice.
    EXPECT_FALSE(entryExists(f.staging()));
    EXPECT_TRUE(f.server.requests().empty());
    EXPECT_TRUE(f.notices.empty());
}

// The install lock is tried through the lock step of the dependencies'
// environment, as the install's other file steps are: a lock that
// environment finds busy makes the install and the removal busy.
TEST(WhisperModelsStatus, TheDependenciesEnvironmentDecidesWhetherTheLockIsBusy) {
    WhisperModelsFixture f;
    fs::create_directories(f.root());
    // No process holds the lock in this test, so a busy answer can come only from this
    // environment. An install or removal that tried the lock in some other way would go ahead and
    // fail the test.
    const SystemEnv busyLock = testsupport::busyLockEnv();
    auto dependencies = f.dependencies();
    dependencies.env = busyLock;
    const std::string busy =
        "The deep transcription model is being installed by another process; wait for it to finish, then try again.";
    EXPECT_EQ(thrownMessage([&] { f.setUpWith(dependencies); }), busy);
    EXPECT_EQ(f.waits, 19);
    EXPECT_EQ(thrownMessage([&] { WhisperModels::remove(f.root(), f.model, dependencies); }), busy);
    EXPECT_FALSE(entryExists(f.staging()));
    EXPECT_TRUE(f.server.requests().empty());
}

// Covers the set-up that starts while another one is running and gets the lock after that one has
// finished. It has to look for the model again once it holds the lock; relying on what it saw
// before the wait would download the model a second time.
TEST(WhisperModelsStatus, AnInstallFinishedElsewhereDuringTheWaitIsTakenAsIs) {
    WhisperModelsFixture f;
    fs::create_directories(f.root());
    // Kept in an optional so that the sleep below can end the holder, and with it the lock, in the
    // middle of the set-up.
    std::optional<LockHolderProcess> holder(std::in_place, f.lockFile());
    auto dependencies = f.dependencies();
    dependencies.sleep = [&](BootClock::duration, std::stop_token) {
        if (holder) {
            // The model is planted before the lock is let go, as a real install would do it. In
            // the other order the waiting set-up could take the lock and find no model.
            f.plantInstalled(f.model);
            holder.reset();
        }
        // True lets the set-up go on to its next attempt; later calls find the holder gone and
        // change nothing.
        return true;
    };
    f.setUpWith(dependencies);
    EXPECT_EQ(f.notices, std::vector<std::string>{"The deep transcription model is already installed."});
    EXPECT_EQ(f.progress, std::vector<double>{1.0});
    EXPECT_TRUE(f.server.requests().empty());
    EXPECT_FALSE(entryExists(f.staging()));
    EXPECT_FALSE(WhisperModels::lockIsHeld(f.root(), f.model, testsupport::testEnv()));
}

TEST(WhisperModelsStatus, ALinkedLockFileIsNeverFollowed) {
    WhisperModelsFixture f;
    fs::create_directories(f.root());
    writeFile(f.folder / "elsewhere.lock", "");
    fs::create_symlink(f.folder / "elsewhere.lock", f.lockFile());
    // The link's target is really locked. Following the link would therefore make lockIsHeld
    // answer true and status say downloading, instead of the false and notInstalled expected
    // below.
    const LockHolderProcess holder(f.folder / "elsewhere.lock");
    EXPECT_FALSE(WhisperModels::lockIsHeld(f.root(), f.model, testsupport::testEnv()));
    EXPECT_EQ(WhisperModels::status(f.root(), f.model, f.pin(), testsupport::testEnv()), DeepModelStatus::notInstalled);
    EXPECT_EQ(thrownMessage([&] { f.setUp(); }), "Cannot open the deep transcription model's install lock.");
    EXPECT_TRUE(f.server.requests().empty());
}

TEST(WhisperModelsStatus, RemovalDeletesBothFoldersAndTheLockFile) {
    WhisperModelsFixture f;
    f.plantInstalled(f.model);
    // A folder inside the staging folder means that removal has to delete a tree and not just an
    // empty folder.
    fs::create_directories(f.staging() / "models");
    WhisperModels::remove(f.root(), f.model, f.dependencies());
    EXPECT_EQ(namesIn(f.root()), std::vector<std::string>{});
    EXPECT_FALSE(WhisperModels::lockIsHeld(f.root(), f.model, testsupport::testEnv()));
}

TEST(WhisperModelsStatus, LayoutAndTexts) {
    // Extra slashes in the repository name are dropped. The leading one matters most: appending an
    // absolute path to an fs::path replaces what stood before it, so "/owner" would lose
    // "/b/models".
    EXPECT_EQ(WhisperModels::hubFolder("/b", "/owner//name/"), fs::path("/b/models/owner/name"));
    EXPECT_EQ(WhisperModels::modelFolder("/b", "m"), fs::path("/b/models/ggerganov/whisper.cpp/m"));
    const PinnedFile& pin = WhisperModels::pinnedModel();
    EXPECT_EQ(pin.relativePath, "ggml-large-v3-turbo.bin");
    // The exact size in bytes, which the missing-model text below rounds to about 1.6 GB.
    EXPECT_EQ(pin.size, 1624555275);
    EXPECT_FALSE(PinnedFiles::problem(pin).has_value());
    EXPECT_EQ(WhisperModels::readyMessage(), "Ready: deep transcription model (Whisper large-v3 turbo, whisper.cpp).");
    EXPECT_EQ(WhisperModels::missingModelMessage(),
              "The deep transcription model is not installed. Run murmel setup --whisper to install it "
              "(about 1.6 GB).");
}

// The sentence a missing model gives names the command that installs the
// model the last set-up chose, not the default's.
TEST(WhisperModelsStatus, AMissingModelOfTheTableNamesTheCommandThatInstallsIt) {
    // The last two rows expect the general message: one is the default model's name, the other a
    // name for which the catalog has no command of its own.
    const struct {
        std::string model;
        std::string message;
    } cases[] = {
        {"openai_whisper-tiny",
         "The deep transcription model (Whisper tiny) is not installed. Run murmel setup --whisper --model tiny to "
         "install it (about 75 MB)."},
        {"openai_whisper-small",
         "The deep transcription model (Whisper small) is not installed. Run murmel setup --whisper --model small "
         "to install it (about 490 MB)."},
        {std::string(DeepTranscriptionModel::name), WhisperModels::missingModelMessage()},
        {"own-model", WhisperModels::missingModelMessage()},
    };
    for (const auto& c : cases) EXPECT_EQ(WhisperModelCatalog::missingModelMessage(c.model), c.message) << c.model;
}

}  // namespace WhisperModelsStatusTests
}  // namespace auren
