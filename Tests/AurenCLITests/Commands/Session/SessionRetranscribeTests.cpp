/*
 * Runs `murmel session retranscribe`, which transcribes a session's saved audio again into a
 * separate JSON file. The first test uses real synthesized speech and real recognition to check
 * the progress lines, the merged segments and the file's permissions. The others use silent or
 * very short sessions, because they are about the options, the output name and the refusals. Two
 * rules run through the tests: the session folder is only read, and an output name that is already
 * taken is refused before any track is transcribed.
 */
#include "AurenCLI/Commands/Session/SessionRetranscribe.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenAudio/Recording/AudioChunkWriter.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace SessionRetranscribeTests {

namespace fs = std::filesystem;
using testsupport::linesOf;
using testsupport::runMurmel;
using testsupport::ToolRun;

std::map<std::string, std::string> contents(const fs::path& folder) {
    // No file name is left out of the snapshot, so even an empty lock file left in the session
    // folder would count as a change.
    return testsupport::folderSnapshot(folder);
}

// `samples` copied into `track` from `at` seconds on, the track made longer when they need it.
void place(std::vector<float>& track, const std::vector<float>& samples, double at) {
    // Turns seconds into a sample index: at 0.5 s the copy starts half of spokenRate samples in.
    // Samples already there are overwritten, not mixed, so sentences on one track must not
    // overlap.
    const auto start = static_cast<std::size_t>(at * testsupport::spokenRate);
    if (track.size() < start + samples.size()) track.resize(start + samples.size(), 0.0F);
    std::copy(samples.begin(), samples.end(), track.begin() + static_cast<std::ptrdiff_t>(start));
}

// A finished call in en-US of 24 s, spoken by flite: the microphone says
// the first sentence at 0 s and the third at 16 s, the call's audio the
// second at 8 s.
testsupport::BuiltSession spokenCall(const testsupport::SessionFolders& folders) {
    // The sentences are spread over the two tracks so that their order in time differs from their
    // order by track. Only a transcript sorted by start can give mic, system, mic.
    const auto& sentences = testsupport::meetingSentences();
    const fs::path scratch = folders.path();
    std::vector<float> mic(24 * testsupport::spokenRate, 0.0F);
    std::vector<float> system(mic.size(), 0.0F);
    place(mic, testsupport::fliteSpeech(scratch / "first.wav", sentences[0]), 0.5);
    // The 16 s start leaves 8 s before the end of the track for this sentence, and the gap after
    // the first one keeps the two apart.
    place(mic, testsupport::fliteSpeech(scratch / "third.wav", sentences[2]), 16);
    place(system, testsupport::fliteSpeech(scratch / "second.wav", sentences[1]), 8);
    // A sentence running past the end would have made its track longer. Cutting both back to 24 s
    // keeps them equal, and the expected progress lines depend on that length.
    mic.resize(24 * testsupport::spokenRate);
    system.resize(mic.size());

    auto archive = SessionArchive::create(folders.sessions(), {.name = "Standup",
                                                               .source = AudioSource::microphoneAndSystem,
                                                               .locale = "en-US",
                                                               .backend = SpeechBackend::speech,
                                                               .env = testsupport::testEnv()});
    AudioChunkWriter writer(archive, 30, true);
    writer.append(CapturedAudio{"mic", PCMFrame(mic, testsupport::spokenRate, 1, 0)});
    writer.append(CapturedAudio{"system", PCMFrame(system, testsupport::spokenRate, 1, 0)});
    // The writer is finished before the archive, so that the audio has been handed over by the
    // time the archive is marked complete.
    writer.finish();
    archive->finish("complete", false);
    return {archive->directory(), archive->id()};
}

// Puts the subcommand in front of a copy of the arguments and runs the tool in the environment of
// these folders, so a session can be given by path or by ID.
ToolRun retranscribe(const testsupport::SessionFolders& folders, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"session", "retranscribe"});
    return runMurmel(arguments, folders.environment());
}

TEST(SessionRetranscribe, TranscribesEachTrackInTurnIntoANewPrivateFileAndLeavesTheSessionAsItWas) {
    const testsupport::SessionFolders folders;
    const testsupport::BuiltSession call = spokenCall(folders);
    // Taken after the call is built and before the first run; both runs below are compared with
    // it.
    const auto before = contents(call.folder);
    const fs::path output = folders.path() / "again.json";

    const ToolRun run = retranscribe(folders, {call.folder.string(), "-o", output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Each track's line, then its tenths as its 24 s of audio are fed and
    // 100 % once its speech has finished.
    std::string lines;
    // A track gives twelve lines: the bare one, ten from 0 % to 90 %, and 100 %. The tracks come
    // one after the other, mic first, so the whole text can be compared at once, 24 lines in all.
    for (const std::string track : {"mic", "system"}) {
        const std::string line = "Transcribing " + track + "\u2026";
        lines += line + "\n";
        for (int percent = 0; percent <= 90; percent += 10) lines += line + " " + std::to_string(percent) + " %\n";
        lines += line + " 100 %\n";
    }
    EXPECT_EQ(run.err, lines);
    EXPECT_EQ(run.out, output.string() + "\n");
    EXPECT_EQ(contents(call.folder), before) << "the session folder is only read";

    struct stat status {};
    ASSERT_EQ(::stat(output.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits, including the special ones. What
    // is left must be exactly 0600: read and write for the owner and nothing for anyone else.
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    const std::string bytes = testsupport::readFile(output);
    // Must come before the next check, as calling back() on an empty string is undefined.
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.back(), '\n') << "no line feed after the document";

    const auto transcript = nlohmann::json::parse(bytes);
    EXPECT_EQ(transcript["schemaVersion"], 1);
    const std::string id = transcript["id"];
    ASSERT_TRUE(UUID::parse(id)) << id;
    // Parsing the ID and printing it again gives the standard upper-case form, so equality shows
    // that the file already holds it that way.
    EXPECT_EQ(UUID::parse(id)->uuidString(), id) << "upper case";
    EXPECT_EQ(transcript["source"], call.folder.string());
    EXPECT_EQ(transcript["locale"], "en-US") << "the recorded locale";
    EXPECT_EQ(transcript["backend"], "speech");
    // These keys must be missing altogether, not present with a null value, for a plain new
    // transcript such as this one.
    for (const char* absent : {"languages", "fixedFrom", "liveCorrectedFrom", "engine"}) {
        EXPECT_FALSE(transcript.contains(absent)) << absent;
    }
    // Both tracks' segments in one list by start: the call's sentence between
    // the microphone's two.
    std::vector<std::string> tracks;
    // Starts below zero so that a first segment at 0 s passes the order check.
    double last = -1;
    std::string micWords, systemWords;
    for (const auto& segment : transcript["segments"]) {
        EXPECT_GE(segment["start"].get<double>(), last) << bytes;
        last = segment["start"];
        const std::string track = segment["track"];
        // Adds a track only when it differs from the one before, so neighbouring segments of one
        // track count once: mic, mic, system, mic becomes mic, system, mic. The result does not
        // depend on how many segments a sentence is split into.
        if (tracks.empty() || tracks.back() != track) tracks.push_back(track);
        (track == "mic" ? micWords : systemWords) += segment["text"].get<std::string>() + " ";
    }
    EXPECT_EQ(tracks, (std::vector<std::string>{"mic", "system", "mic"})) << bytes;
    // One word from each track is looked for instead of the full sentences, since recognition of
    // synthesized speech need not be perfect.
    EXPECT_NE(micWords.find("morning"), std::string::npos) << micWords;
    EXPECT_NE(systemWords.find("schedule"), std::string::npos) << systemWords;

    // A second run onto the same file fails before transcribing, without replacing it.
    const ToolRun again = retranscribe(folders, {call.folder.string(), "--output", output.string()});
    EXPECT_EQ(again.status, 1);
    // The comparison covers the whole of standard error, so a single progress line before the
    // refusal would fail it.
    EXPECT_EQ(again.err, "Error: " + output.string() +
                             " already exists; Murmel never replaces a file here. Choose another name.\n");
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(testsupport::readFile(output), bytes);
    EXPECT_EQ(contents(call.folder), before);
}

TEST(SessionRetranscribe, WritesTheLocaleAndBackendItUsed) {
    const testsupport::SessionFolders folders;
    // No chunk records: nothing to transcribe, an empty transcript.
    const testsupport::BuiltSession silent = folders.finished();
    struct Case {
        std::vector<std::string> options;
        std::string locale;
        std::string backend;
    };
    // Without options the session's own locale and backend are used. The other two cases replace
    // one of them each and check that the other keeps its recorded value.
    const std::vector<Case> cases{
        {{}, "en-US", "speech"},
        {{"--locale", "en-GB"}, "en-GB", "speech"},
        {{"--backend", "dictation"}, "en-US", "dictation"},
    };
    int made = 0;
    for (const auto& c : cases) {
        // A new file name for each case is needed, because a name used by an earlier case would be
        // refused.
        const fs::path output = folders.path() / ("silent" + std::to_string(++made) + ".json");
        std::vector<std::string> arguments{silent.folder.string(), "-o", output.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = retranscribe(folders, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << "no track, no progress";
        EXPECT_EQ(run.out, output.string() + "\n");
        const auto transcript = nlohmann::json::parse(testsupport::readFile(output));
        EXPECT_EQ(transcript["locale"], c.locale);
        EXPECT_EQ(transcript["backend"], c.backend);
        // An empty array, not a missing key: a session without audio still gives a complete
        // document and status 0.
        EXPECT_EQ(transcript["segments"], nlohmann::json::array());
    }
    EXPECT_EQ(retranscribe(folders, {silent.folder.string()}).status, 64) << "--output is required";
    // An unknown backend is a usage error like the missing output, and ends with 64 rather than
    // the 1 of a run that failed.
    EXPECT_EQ(retranscribe(folders, {silent.folder.string(), "-o", "x.json", "--backend", "other"}).status, 64);
}

TEST(SessionRetranscribe, ATakenOutputNameIsRefusedBeforeAnyTrackIsTranscribed) {
    const testsupport::SessionFolders folders;
    // The two seconds of audio matter: a run that got as far as transcribing would print a
    // progress line, and the exact comparison of standard error would catch it.
    const testsupport::BuiltSession built = folders.finished({.seconds = 2});
    const fs::path file = folders.path() / "kept.json";
    testsupport::writeFile(file, "mine");
    const fs::path dangling = folders.path() / "dangling.json";
    // The link points to nothing, so a check that follows links would call the name free. The name
    // itself is taken, and has to be refused like a file or a folder.
    fs::create_symlink(folders.path() / "nowhere.json", dangling);
    const fs::path folder = folders.path() / "folder.json";
    fs::create_directory(folder);
    for (const fs::path& taken : {file, dangling, folder}) {
        // The name is checked the same way whether the session is given by path or by ID.
        for (const std::string& session : {built.folder.string(), built.id}) {
            const ToolRun run = retranscribe(folders, {session, "-o", taken.string()});
            EXPECT_EQ(run.status, 1) << taken;
            EXPECT_EQ(run.err, "Error: " + taken.string() +
                                   " already exists; Murmel never replaces a file here. Choose another name.\n")
                << "nothing transcribed first";
            EXPECT_EQ(run.out, "");
        }
    }
    EXPECT_EQ(testsupport::readFile(file), "mine");
    EXPECT_TRUE(fs::is_symlink(dangling));
    // Shows that nothing was written through the link to the place it points to.
    EXPECT_FALSE(fs::exists(folders.path() / "nowhere.json"));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(SessionRetranscribe, ASessionIDNamesTheFolderInTheSessionsFolder) {
    const testsupport::SessionFolders folders;
    const testsupport::BuiltSession silent = folders.finished();
    const fs::path output = folders.path() / "by-id.json";
    // The ID is given in lower case, so finding the session does not depend on its case.
    const ToolRun run = retranscribe(folders, {Unicode::lowercased(silent.id), "-o", output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, output.string() + "\n");
    // The source is the full folder path even when an ID was typed, so the transcript records
    // where its audio is.
    EXPECT_EQ(nlohmann::json::parse(testsupport::readFile(output))["source"], silent.folder.string());

    // A freshly made ID is well formed but belongs to no session here. The run must therefore fail
    // on the search, with status 1, and not as a usage error.
    const std::string elsewhere = newUUIDString();
    const ToolRun missing = retranscribe(folders, {elsewhere, "-o", (folders.path() / "none.json").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: There is no session " + elsewhere + " in " + folders.sessions().string() +
                               ". Give the path to its .auren folder instead.\n");
    EXPECT_FALSE(fs::exists(folders.path() / "none.json"));
}

TEST(SessionRetranscribe, ATrackThatCannotBeTranscribedEndsTheRunWithoutAFile) {
    const testsupport::SessionFolders folders;
    const testsupport::BuiltSession built = folders.finished({.seconds = 2});
    const fs::path output = folders.path() / "german.json";
    // No speech model of this build knows German.
    const ToolRun run = retranscribe(folders, {built.folder.string(), "-o", output.string(), "--locale", "de-DE"});
    EXPECT_EQ(run.status, 1) << run.err;
    // The error follows directly on the track's first line, with no percentage between them: the
    // locale is turned down before any audio of that track is fed.
    EXPECT_TRUE(run.err.starts_with("Transcribing mic\u2026\nError: ")) << run.err;
    EXPECT_EQ(run.out, "");
    // A failed run leaves no empty or partial file behind, so the same output name can be used for
    // the next try.
    EXPECT_FALSE(fs::exists(output));
}

TEST(SessionRetranscribe, RefusesASessionBeingWrittenOrNeedingAttentionBeforeTranscribing) {
    const testsupport::SessionFolders folders;
    const std::string attention =
        "Error: Inspect the archive first; missing, damaged, or unindexed audio needs attention.\n";
    struct Case {
        std::string name;
        testsupport::BuiltSession session;
        std::string error;
    };
    // The order counts, because the setup below reaches into the list by position: the first
    // session gets a stray chunk and the third a writer. The damaged one needs nothing more.
    std::vector<Case> cases{
        {"unindexed chunk", folders.finished({.seconds = 2}), attention},
        {"damaged manifest", folders.damaged({.seconds = 2}), attention},
        {"writer in another process", folders.finished({.seconds = 2}),
         "Error: Stop recording/processing before reprocessing this archive.\n"},
    };
    testsupport::SessionFolders::strayChunk(cases[0].session.folder);
    // Kept in a variable until the end of the test, as the third case needs the other process to
    // be writing while the tool runs.
    const auto writer = testsupport::SessionFolders::childWriter(cases[2].session.folder);
    for (const auto& c : cases) {
        // Taken after the stray chunk and the writer are in place, so that only changes made by
        // the tool itself can show.
        const auto before = contents(c.session.folder);
        const fs::path output = folders.path() / (c.session.id + ".json");
        const ToolRun run = retranscribe(folders, {c.session.folder.string(), "-o", output.string()});
        EXPECT_EQ(run.status, 1) << c.name;
        // Being exact, this also rules out progress lines: the session's state is checked before
        // the first track. Its short audio would otherwise have produced some.
        EXPECT_EQ(run.err, c.error) << c.name << ": nothing transcribed";
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(output)) << c.name;
        EXPECT_EQ(contents(c.session.folder), before) << c.name;
    }
}

}  // namespace SessionRetranscribeTests
}  // namespace auren
