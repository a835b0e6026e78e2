#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "EndToEnd/FinalTranscripts.hpp"
#include "EndToEnd/StartedProgram.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace LiveMeetingProcessTests {

using apptests::AppDisplay;
using Environment = std::map<std::string, std::string>;
using Notes = std::vector<nlohmann::json>;

constexpr const char* meetingName = "Planning sync";

// A sentence spoken into the microphone, and words of it that the live
// recognizer hears in flite's voice.
struct Sentence {
    std::string text;
    std::vector<std::string> words;
};

const Sentence& greeting() {
    static const Sentence sentence{"good morning everyone and thank you for joining the weekly planning meeting",
                                   {"morning", "everyone", "planning", "meeting"}};
    return sentence;
}

const Sentence& agenda() {
    static const Sentence sentence{
        "today we will review the project schedule and talk about the budget for the next quarter",
        {"project", "schedule", "budget", "quarter"}};
    return sentence;
}

// How many of the sentence's words `text` holds.
std::size_t heardWords(const std::string& text, const Sentence& sentence) {
    return static_cast<std::size_t>(std::count_if(sentence.words.begin(), sentence.words.end(),
                                                  [&](const std::string& word) { return text.find(word) != std::string::npos; }));
}

// A private sound server whose default microphone hears what plays into
// its sink "voice-feed", a scratch home for the app and its tool, and the
// speech to play.
class LiveMeetingRig {
public:
    explicit LiveMeetingRig(const std::string& name) {
        pulse_.addFedMicrophone();
        environment_ = AppDisplay::shared().freshHome(name);
        home_ = environment_.at("HOME");
        std::filesystem::create_directories(logs());
        std::filesystem::create_directories(support());
        environment_["PULSE_SERVER"] = pulse_.serverAddress();
        environment_["AUREN_DATA_DIR"] = sessions().string();
        environment_["AUREN_SUPPORT_DIR"] = support().string();
        environment_["AUREN_LOG"] = "1";
        environment_["LANG"] = "en_US.UTF-8";
        environment_["AUREN_TEST_MEETING_NAME"] = meetingName;
        const std::filesystem::path config = std::filesystem::path(environment_.at("XDG_CONFIG_HOME")) / "Auren";
        std::filesystem::create_directories(config);
        std::ofstream(config / "defaults.json") << nlohmann::json{{"setupAssistantDone", true},
                                                                  {"openWindowAtLaunch", true},
                                                                  {"meetingRecordSystemAudio", false},
                                                                  {"meetingLocales", {"en-US"}}}
                                                       .dump();
    }

    // A recorder the app started and left running (a test that failed
    // midway) is ended with the test: it runs in a session of its own.
    ~LiveMeetingRig() {
        const apptests::RunResult listed =
            tool({"session", "list", "--directory", sessions().string(), "--json"}, "list-at-end");
        const nlohmann::json rows = nlohmann::json::parse(listed.output, nullptr, false);
        if (!rows.is_array()) return;
        for (const nlohmann::json& row : rows) {
            if (row.is_object() && row.contains("pid") && row["pid"].is_number_integer() && row["pid"] > 0) {
                ::kill(row["pid"].get<int>(), SIGKILL);
            }
        }
    }
    LiveMeetingRig(const LiveMeetingRig&) = delete;
    LiveMeetingRig& operator=(const LiveMeetingRig&) = delete;

    Environment& environment() { return environment_; }
    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path logs() const { return home_ / "logs"; }
    std::filesystem::path support() const { return home_ / "support"; }
    std::filesystem::path sessions() const { return home_ / "Sessions"; }
    const testsupport::PrivatePulseServer& pulse() const { return pulse_; }

    // Speaks sentences into the microphone in real time, each after 1.5 s
    // of silence, with 2.5 s more at the end; the player's exit code.
    int speak(const std::vector<std::string>& sentences) const {
        std::vector<std::string> arguments{"-loglevel", "error", "-y"};
        std::string graph;
        for (std::size_t index = 0; index < sentences.size(); ++index) {
            const std::filesystem::path wav = home_ / ("sentence" + std::to_string(spoken_++) + ".wav");
            if (testsupport::ChildProcess::run("/usr/bin/flite", {"-voice", "slt", "-t", sentences[index], "-o", wav.string()}) !=
                0) {
                return -1;
            }
            arguments.insert(arguments.end(), {"-i", wav.string()});
            graph += "[" + std::to_string(index) + "]adelay=1500,apad=pad_dur=0.5[s" + std::to_string(index) + "];";
        }
        for (std::size_t index = 0; index < sentences.size(); ++index) graph += "[s" + std::to_string(index) + "]";
        graph += "concat=n=" + std::to_string(sentences.size()) + ":v=0:a=1,apad=pad_dur=2.5";
        const std::filesystem::path clip = home_ / ("spoken" + std::to_string(spoken_) + ".wav");
        arguments.insert(arguments.end(), {"-filter_complex", graph, clip.string()});
        if (testsupport::ChildProcess::run("/usr/bin/ffmpeg", arguments) != 0) return -1;
        return testsupport::ChildProcess::run(
            "/usr/bin/paplay", {"--server=" + pulse_.serverAddress(), "--device=voice-feed", clip.string()});
    }

    // Whether something records the microphone: a stream on it that runs.
    bool microphoneRecorded() const {
        for (const std::vector<std::string>& row : pulse_.listShort("source-outputs")) {
            if (row.size() < 3) continue;
            for (const std::vector<std::string>& source : pulse_.listShort("sources")) {
                if (source.size() >= 2 && source[0] == row[1] && source[1] == "voicemic") return true;
            }
        }
        return false;
    }

    // `murmel` with these arguments in this home: its exit status and
    // standard output.
    apptests::RunResult tool(const std::vector<std::string>& arguments, const std::string& name) const {
        return apptests::runProgram(AUREN_MURMEL_PATH, arguments, environment_, logs() / (name + ".out"));
    }

    // The state `murmel session list` gives the meeting; empty when not
    // listed.
    std::string listedState(const std::string& id) const {
        const apptests::RunResult listed =
            tool({"session", "list", "--directory", sessions().string(), "--json"}, "list");
        const nlohmann::json rows = nlohmann::json::parse(listed.output, nullptr, false);
        if (!rows.is_array()) return {};
        for (const nlohmann::json& row : rows) {
            if (row.is_object() && row.value("id", "") == id) return row.value("state", "");
        }
        return {};
    }

private:
    testsupport::PrivatePulseServer pulse_;
    Environment environment_;
    std::filesystem::path home_;
    mutable int spoken_ = 0;
};

// The app run through its own entry under the fixture's display, with the
// watcher that records a meeting as the user would and notes what its
// one-meeting view shows (Helpers/live_meeting_stand_in.cpp); killed when
// the test ends.
class LiveMeetingApp {
public:
    explicit LiveMeetingApp(const LiveMeetingRig& rig, const Environment& environment)
        : home_(rig.home()),
          program_({.program = std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "live_meeting_stand_in",
                    .environment = environment,
                    .logs = rig.logs()}) {}

    Notes notes() const { return apptests::jsonLines(home_ / "live.log"); }
    bool exited() const { return program_.exited(); }
    std::string errors() const { return program_.errors(); }
    // Asks the watcher to press Stop for the `number`-th time and to answer
    // "keep" (Keep Recording) or "save" (Stop and Save).
    void askToStop(int number, const std::string& answer) const {
        const std::filesystem::path file = home_ / ("stop-" + std::to_string(number));
        std::ofstream(file.string() + ".part") << answer << "\n";
        std::filesystem::rename(file.string() + ".part", file);
    }

    // Waits until a note matches, at most `limit`, reading the notes into
    // `notes`; false when none did or the app ended.
    template <class Match>
    bool waitForNote(std::chrono::seconds limit, Notes& notes, Match matches) const {
        const bool found = testsupport::waitUntil(limit, [&] {
            notes = this->notes();
            return exited() || std::any_of(notes.begin(), notes.end(), matches);
        });
        return found && std::any_of(notes.begin(), notes.end(), matches);
    }

private:
    std::filesystem::path home_;
    apptests::StartedProgram program_;
};

std::string dump(const Notes& notes) {
    std::string text;
    for (const nlohmann::json& note : notes) text += note.dump() + "\n";
    return text;
}

bool isEvent(const nlohmann::json& note, const std::string& event) {
    return note.is_object() && note.value("event", "") == event;
}

auto event(const std::string& name) {
    return [=](const nlohmann::json& note) { return isEvent(note, name); };
}

// A view note in `phase` with the recording's stop button shown.
auto recordingWithStop() {
    return [](const nlohmann::json& note) {
        return isEvent(note, "view") && note.value("phase", "") == "Recording" && note.at("stop").value("visible", false);
    };
}

auto viewInPhase(const std::string& phase) {
    return [=](const nlohmann::json& note) { return isEvent(note, "view") && note.value("phase", "") == phase; };
}

// The notes of one event, in their order.
Notes notesOf(const Notes& notes, const std::string& name) {
    Notes found;
    for (const nlohmann::json& note : notes) {
        if (isEvent(note, name)) found.push_back(note);
    }
    return found;
}

std::string meetingID(const Notes& notes) {
    const Notes opened = notesOf(notes, "opened");
    return opened.empty() ? std::string() : opened.front().value("id", "");
}

std::filesystem::path meetingFolder(const Notes& notes) {
    const Notes opened = notesOf(notes, "opened");
    return opened.empty() ? std::filesystem::path() : std::filesystem::path(opened.front().value("directory", ""));
}

// Runs the meeting up to the live view recording with its stop button:
// the app started, the meeting started from its window, its view open.
void expectRecordingView(const LiveMeetingApp& app, Notes& notes) {
    const auto refused = [](const nlohmann::json& note) {
        return isEvent(note, "panel") && !note.value("error", "").empty();
    };
    app.waitForNote(std::chrono::seconds(180), notes, [&](const nlohmann::json& note) {
        return recordingWithStop()(note) || refused(note);
    });
    const Notes panel = notesOf(notes, "panel");
    ASSERT_EQ(panel.size(), 1U) << "the start window's Start was not pressed once; the notes:\n"
                                << dump(notes) << app.errors();
    ASSERT_EQ(panel[0].value("error", ""), "") << "the start was refused: " << panel[0].dump();
    ASSERT_TRUE(std::any_of(notes.begin(), notes.end(), recordingWithStop()))
        << "the meeting's view never showed it recording; the notes:\n"
        << dump(notes) << "the app's errors:\n"
        << app.errors();
    EXPECT_FALSE(meetingID(notes).empty()) << dump(notes);
}

// The meeting recording in its view, and its microphone recorded.
void expectMicrophoneRecorded(const LiveMeetingRig& rig, const LiveMeetingApp& app, Notes& notes) {
    expectRecordingView(app, notes);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(60), [&] { return rig.microphoneRecorded(); }))
        << "nothing records the microphone";
}

// A view note showing the sentence heard, with the phrase finalized.
auto viewHearing(const Sentence& sentence) {
    return [&sentence](const nlohmann::json& note) {
        return isEvent(note, "view") && heardWords(note.value("text", ""), sentence) >= 3 && !note.at("targets").empty();
    };
}

// The question asked when Stop is pressed, with its two answers, as a sheet
// on the main window, which leaves the app's other windows free.
void expectStopQuestion(const nlohmann::json& question, const std::string& answer) {
    EXPECT_EQ(question.value("text", ""), std::string("Stop and save \u201C") + meetingName + "\u201D?") << question.dump();
    EXPECT_FALSE(question.value("informative", "").empty()) << question.dump();
    EXPECT_EQ(question.at("buttons"), nlohmann::json::array({"Stop and Save", "Keep Recording"})) << question.dump();
    EXPECT_TRUE(question.value("windowModal", false)) << question.dump();
    EXPECT_EQ(question.value("answer", ""), answer) << question.dump();
}

// Stop pressed once more and answered Stop and Save: the view shows the
// meeting saved, without the recording's buttons.
void stopAndSave(const LiveMeetingApp& app, Notes& notes, int press) {
    app.askToStop(press, "save");
    ASSERT_TRUE(app.waitForNote(std::chrono::seconds(120), notes, viewInPhase("Saved")))
        << "the meeting was never shown saved; the notes:\n"
        << dump(notes) << app.errors();
    const Notes asked = notesOf(notes, "asked");
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(press)) << dump(notes);
    expectStopQuestion(asked.back(), "Stop and Save");
    const auto question = std::find(notes.begin(), notes.end(), asked.back());
    const auto saved = std::find_if(question, notes.end(), viewInPhase("Saved"));
    ASSERT_NE(saved, notes.end());
    EXPECT_FALSE(saved->value("controls", true)) << saved->dump();
}

// The tool's transcript of a saved meeting in `format`, once the meeting
// is complete.
std::string exported(const LiveMeetingRig& rig, const Notes& notes, const std::string& format) {
    const std::string id = meetingID(notes);
    std::string state;
    EXPECT_TRUE(testsupport::waitUntil(std::chrono::seconds(180), [&] {
        state = rig.listedState(id);
        return state == "complete";
    })) << "the meeting is " << state;
    const apptests::RunResult run =
        rig.tool({"session", "export", meetingFolder(notes).string(), "--format", format}, "export-" + format);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
}

// The app records a meeting it starts through its own tool (microphone
// only): the view shows the meeting's name and its stop button while it
// records, then the words spoken as they are recognized under their track
// and time. Stop asks first: Keep Recording goes on recording, and only Stop
// and Save stops and saves the meeting.
TEST(LiveMeetingProcess, TheViewShowsTheWordsAsTheyAreSpokenAndStopAsksBeforeSaving) {
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    LiveMeetingRig rig("live-meeting");
    LiveMeetingApp app(rig, rig.environment());
    Notes notes;
    expectRecordingView(app, notes);
    if (HasFatalFailure()) return;

    // Before any word: the header the app made for its own meeting, and the
    // listening placeholder.
    const nlohmann::json recording = *std::find_if(notes.begin(), notes.end(), recordingWithStop());
    EXPECT_EQ(recording.value("title", ""), meetingName) << recording.dump();
    EXPECT_EQ(recording.at("stop").value("text", ""), "Stop and Save\u2026") << recording.dump();
    EXPECT_TRUE(recording.at("stop").value("enabled", false)) << recording.dump();
    EXPECT_TRUE(recording.value("controls", false)) << recording.dump();
    EXPECT_EQ(recording.value("placeholder", ""), "Listening\u2026 Words appear here as they are spoken.")
        << recording.dump();
    EXPECT_EQ(recording.value("text", "x"), "") << recording.dump();

    ASSERT_TRUE(testsupport::waitUntil(std::chrono::seconds(60), [&] { return rig.microphoneRecorded(); }))
        << "nothing records the microphone";
    ASSERT_EQ(rig.speak({greeting().text}), 0);
    ASSERT_TRUE(app.waitForNote(std::chrono::seconds(120), notes, viewHearing(greeting())))
        << "the view never showed the words spoken; the notes:\n"
        << dump(notes) << app.errors();
    const nlohmann::json shown = *std::find_if(notes.begin(), notes.end(), viewHearing(greeting()));
    // Under the microphone's label and the phrase's time, the placeholder gone.
    EXPECT_EQ(shown.value("text", "").rfind("\u25CF Mic  0:00:", 0), 0U) << shown.dump();
    EXPECT_EQ(shown.value("placeholder", "x"), "") << shown.dump();
    EXPECT_EQ(shown.value("phase", ""), "Recording") << shown.dump();

    // Keep Recording: the words spoken next still appear.
    app.askToStop(1, "keep");
    ASSERT_TRUE(app.waitForNote(std::chrono::seconds(60), notes, event("asked"))) << dump(notes) << app.errors();
    expectStopQuestion(notesOf(notes, "asked").front(), "Keep Recording");
    ASSERT_EQ(rig.speak({agenda().text}), 0);
    ASSERT_TRUE(app.waitForNote(std::chrono::seconds(120), notes, viewHearing(agenda())))
        << "the view showed no words after Keep Recording; the notes:\n"
        << dump(notes) << app.errors();
    const auto kept = std::find(notes.begin(), notes.end(), notesOf(notes, "asked").front());
    for (auto note = kept; note != notes.end(); ++note) {
        if (isEvent(*note, "view")) EXPECT_EQ(note->value("phase", ""), "Recording") << note->dump();
    }

    stopAndSave(app, notes, 2);
    if (HasFatalFailure()) return;
    // The saved meeting holds both sentences.
    const std::string text = exported(rig, notes, "txt");
    EXPECT_GE(heardWords(text, greeting()), 3U) << text;
    EXPECT_GE(heardWords(text, agenda()), 3U) << text;
    for (const nlohmann::json& note : notes) EXPECT_FALSE(isEvent(note, "alert")) << note.dump();
}

// A phrase corrected and its speaker named while the meeting records show
// in the view at once, the correction teaches the corrections list, the
// names offered include the known people, and once the meeting is saved
// the tool's export has both.
TEST(LiveMeetingProcess, ACorrectionAndASpeakerNameSavedWhileRecordingShowAtOnceAndReachTheExport) {
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    LiveMeetingRig rig("live-corrections");
    const std::string corrected = "Zorbinex";
    const std::string speaker = "Priya Raman";
    rig.environment()["AUREN_TEST_CORRECT_WORD"] = corrected;
    rig.environment()["AUREN_TEST_SPEAKER"] = speaker;
    SpeakerProfileStore(rig.support() / "Speakers", testsupport::testEnv()).update([&](SpeakerProfileDatabase& database) {
        database.profiles = {SpeakerProfile("P1", speaker, dateFromUnixSeconds(1'700'000'000), std::nullopt, false,
                                            std::nullopt, false, {})};
    });
    LiveMeetingApp app(rig, rig.environment());
    Notes notes;
    expectMicrophoneRecorded(rig, app, notes);
    if (HasFatalFailure()) return;
    ASSERT_EQ(rig.speak({greeting().text, agenda().text}), 0);

    const std::string label = speaker + " \u00B7 Mic  0:00:";
    const auto bothShown = [&](const nlohmann::json& note) {
        return isEvent(note, "view") && note.value("editStatus", "") == "Speaker name saved" &&
               note.value("text", "").find(label) != std::string::npos &&
               note.value("text", "").find(corrected + " ") != std::string::npos;
    };
    ASSERT_TRUE(app.waitForNote(std::chrono::seconds(120), notes, bothShown))
        << "the view never showed the correction and the name; the notes:\n"
        << dump(notes) << app.errors();

    // The correction: the phrase with the word under the caret selected.
    const Notes corrections = notesOf(notes, "corrected");
    ASSERT_EQ(corrections.size(), 1U) << dump(notes);
    const std::string heard = corrections[0].value("heard", "");
    const std::string meant = corrections[0].value("meant", "");
    const std::size_t space = heard.find(' ');
    ASSERT_NE(space, std::string::npos) << heard;
    const std::size_t after = heard.find(' ', space + 1);
    EXPECT_EQ(corrections[0].value("selected", ""),
              heard.substr(space + 1, after == std::string::npos ? after : after - space - 1))
        << corrections[0].dump();
    EXPECT_EQ(meant, corrected + heard.substr(space));
    // Saved and learned without a problem: the status says only that it was
    // saved, and the corrections list has the rule it taught.
    const auto savedText = std::find_if(notes.begin(), notes.end(), [](const nlohmann::json& note) {
        return isEvent(note, "view") && note.value("editStatus", "") != "";
    });
    ASSERT_NE(savedText, notes.end());
    EXPECT_EQ(savedText->value("editStatus", ""), "Text correction saved") << savedText->dump();
    const std::string list = apptests::readAll(rig.support() / "corrections.json");
    EXPECT_NE(list.find("\"" + corrected + " "), std::string::npos) << list;

    // The names offered: the known person, from the people store.
    const Notes named = notesOf(notes, "named");
    ASSERT_EQ(named.size(), 1U) << dump(notes);
    EXPECT_EQ(named[0].value("heard", ""), meant) << named[0].dump();
    EXPECT_EQ(named[0]["choices"], nlohmann::json::array({speaker})) << named[0].dump();
    EXPECT_EQ(named[0].value("placeholder", ""), "Choose or type a name") << named[0].dump();
    EXPECT_EQ(named[0].value("name", ""), speaker);
    // The phrase shown corrected, no longer as it was heard.
    const nlohmann::json both = *std::find_if(notes.begin(), notes.end(), bothShown);
    EXPECT_EQ(both.value("text", "").find(heard), std::string::npos) << both.dump();

    // Both stored in the meeting's live corrections, the text one with the
    // rules it taught, the name on the phrase as the view showed it.
    nlohmann::json hints =
        nlohmann::json::parse(apptests::readAll(meetingFolder(notes) / "live-hints.json"), nullptr, false);
    ASSERT_TRUE(hints.is_object()) << apptests::readAll(meetingFolder(notes) / "live-hints.json");
    ASSERT_EQ(hints["hints"].size(), 2U) << hints.dump();
    EXPECT_EQ(hints["hints"][0].value("heard", ""), heard) << hints.dump();
    EXPECT_EQ(hints["hints"][0]["action"], nlohmann::json({{"replaceText", {{"_0", meant}}}})) << hints.dump();
    EXPECT_FALSE(hints["hints"][0]["learned"].empty()) << hints.dump();
    EXPECT_EQ(hints["hints"][1].value("heard", ""), meant) << hints.dump();
    EXPECT_EQ(hints["hints"][1]["action"], nlohmann::json({{"nameSpeaker", {{"_0", speaker}}}})) << hints.dump();

    stopAndSave(app, notes, 1);
    if (HasFatalFailure()) return;
    const std::string text = exported(rig, notes, "txt");
    EXPECT_NE(text.find(speaker + "  00:0"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + meant + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(heard), std::string::npos) << text;
    for (const nlohmann::json& note : notes) EXPECT_FALSE(isEvent(note, "alert")) << note.dump();
}

// A speaker named while the meeting records, as a user names one (a click
// in the phrase, a click on "Name Speaker…", the name typed, Return), is a
// person in People once the meeting is saved and its review shows, as one
// named in the review is.
TEST(LiveMeetingPeople, ASpeakerNamedWhileRecordingIsListedInPeopleOnceTheMeetingIsSaved) {
    using namespace std::chrono_literals;
    LiveMeetingRig rig("live-people");
    const std::string speaker = "Dana Whitfield";
    LiveMeetingApp app(rig, rig.environment());
    const auto xdotool = [&](const std::vector<std::string>& arguments) {
        return apptests::runProgram("/usr/bin/xdotool", arguments, rig.environment(), rig.logs() / "xdotool.out").status;
    };
    Notes notes;
    expectMicrophoneRecorded(rig, app, notes);
    if (HasFatalFailure()) return;
    ASSERT_EQ(rig.speak({greeting().text}), 0);
    const auto last = [&](const std::string& name) {
        const Notes found = notesOf(app.notes(), name);
        return found.empty() ? std::optional<nlohmann::json>() : found.back();
    };
    // A click in the phrase puts the caret there, which enables the button.
    bool enabled = false;
    for (int attempt = 0; attempt < 3 && !enabled; ++attempt) {
        std::optional<nlohmann::json> places;
        ASSERT_TRUE(testsupport::waitUntil(120s, [&] {
            places = last("places");
            return (places && places->contains("phrase")) || app.exited();
        })) << "the view showed no finalized phrase; " << dump(app.notes()) << app.errors();
        xdotool({"windowactivate", "--sync", places->value("window", "")});
        xdotool({"mousemove", std::to_string(places->at("phrase").value("x", 0)),
                 std::to_string(places->at("phrase").value("y", 0)), "click", "1"});
        enabled = testsupport::waitUntil(10s, [&] { return last("places")->at("nameButton").value("enabled", false); });
    }
    ASSERT_TRUE(enabled) << "a click in the phrase left Name Speaker disabled; " << dump(app.notes());
    const nlohmann::json button = last("places")->at("nameButton");
    xdotool({"mousemove", std::to_string(button.value("x", 0)), std::to_string(button.value("y", 0)), "click", "1"});
    std::optional<nlohmann::json> dialog;
    ASSERT_TRUE(testsupport::waitUntil(30s, [&] { return (dialog = last("nameDialog")).has_value(); }))
        << "Name Speaker opened no dialog; " << dump(app.notes());
    xdotool({"windowactivate", "--sync", dialog->value("window", "")});
    xdotool({"type", "--delay", "40", speaker});
    xdotool({"key", "Return"});
    ASSERT_TRUE(app.waitForNote(60s, notes, [&](const nlohmann::json& note) {
        return isEvent(note, "view") && note.value("editStatus", "") == "Speaker name saved" &&
               note.value("text", "").find(speaker + " \u00B7 Mic") != std::string::npos;
    })) << "the name was not saved on the phrase; " << dump(notes) << app.errors();

    stopAndSave(app, notes, 1);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.waitForNote(300s, notes, [](const nlohmann::json& note) {
        return isEvent(note, "view") && note.value("review", false);
    })) << "the saved meeting's review never showed; " << dump(notes) << app.errors();
    const auto stored = [&] {
        const SpeakerProfileDatabase people = SpeakerProfileStore(rig.support() / "Speakers", testsupport::testEnv()).load();
        return std::any_of(people.profiles.begin(), people.profiles.end(),
                           [&](const SpeakerProfile& person) { return person.displayName == speaker; });
    };
    EXPECT_TRUE(testsupport::waitUntil(60s, stored)) << "the speaker named while recording is no person";
    // People, chosen from the keyboard, lists them.
    xdotool({"windowactivate", "--sync", last("places")->value("window", "")});
    xdotool({"key", "ctrl+4"});
    EXPECT_TRUE(testsupport::waitUntil(30s, [&] {
        const std::optional<nlohmann::json> people = last("people");
        return people && people->at("names").is_array() &&
               std::find(people->at("names").begin(), people->at("names").end(), speaker) != people->at("names").end();
    })) << "People does not list " << speaker << ": " << (last("people") ? last("people")->dump() : "never shown");
}

// With "Transcribe meetings again when they end" on and Whisper tiny
// installed the way a user installs a model file of their own, a meeting
// recorded from the app gets its final transcript by itself once it is
// saved (label models).
TEST(LiveMeetingFinalTranscript, AMeetingRecordedFromTheAppGetsItsFinalTranscriptWhenItEnds) {
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(testsupport::TestModelConversions::whisperTiny("q8_0")));
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    LiveMeetingRig rig("final-transcript");
    const std::filesystem::path own = rig.home() / "ggml-tiny.bin";
    std::filesystem::copy_file(converted.path, own);
    rig.environment()["AUREN_WHISPER_MODEL_FILE"] = own.string();
    const apptests::RunResult setup = rig.tool({"setup", "--whisper"}, "setup-whisper");
    ASSERT_EQ(setup.status, 0) << setup.output;
    // On since a minute ago, as the switch in Settings leaves it.
    const std::filesystem::path config = std::filesystem::path(rig.environment().at("XDG_CONFIG_HOME")) / "Auren";
    nlohmann::json defaults = nlohmann::json::parse(apptests::readAll(config / "defaults.json"));
    defaults["deepTranscriptionAfterMeetings"] = true;
    defaults["deepTranscriptionEnabledSince"] =
        std::chrono::duration<double>(testsupport::testEnv().wallNow().time_since_epoch()).count() - 60;
    std::ofstream(config / "defaults.json") << defaults.dump();
    // No system bus: the power source reads unknown, which holds nothing back.
    rig.environment()["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (rig.home() / "no-system-bus").string();

    LiveMeetingApp app(rig, rig.environment());
    Notes notes;
    expectMicrophoneRecorded(rig, app, notes);
    if (HasFatalFailure()) return;
    ASSERT_EQ(rig.speak({greeting().text}), 0);
    ASSERT_TRUE(app.waitForNote(std::chrono::seconds(120), notes, viewHearing(greeting())))
        << dump(notes) << app.errors();
    stopAndSave(app, notes, 1);
    if (HasFatalFailure()) return;

    const std::filesystem::path folder = meetingFolder(notes);
    std::optional<std::string> engine;
    testsupport::waitUntil(std::chrono::minutes(10), [&] {
        engine = apptests::currentEngine(folder);
        return app.exited() || (engine && engine->starts_with("whisper:"));
    });
    EXPECT_EQ(engine, std::optional<std::string>("whisper:tiny")) << "the meeting kept its live transcript; "
                                                                 << app.errors();
    EXPECT_FALSE(app.exited()) << app.errors();
    const std::string text = exported(rig, notes, "txt");
    EXPECT_GE(heardWords(text, greeting()), 2U) << text;
}

}  // namespace LiveMeetingProcessTests
}  // namespace auren
