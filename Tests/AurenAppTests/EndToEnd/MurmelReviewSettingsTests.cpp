#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "EndToEnd/DesktopApp.hpp"
#include "EndToEnd/FinalTranscripts.hpp"
#include "EndToEnd/LaunchedApp.hpp"
#include "EndToEnd/ScreenPlaces.hpp"
#include "EndToEnd/StartedProgram.hpp"
#include "AurenApp/Review/Window/ReviewSpeakerCommands.hpp"
#include "AurenApp/Review/OpenReviews/AppReviews.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/WaitUntil.hpp"

// The built app's review window and Settings driven by X input events. The
// app runs through its own entry with a watcher that only notes where its
// controls are on the screen and what they show (EndToEnd/ScreenPlaces.hpp):
// the test clicks, scrolls and types there as a user does.
namespace auren {
namespace MurmelReviewSettingsTests {

using apptests::clickAt;
using apptests::DesktopEnvironment;
using apptests::LaunchedApp;
using apptests::place;
using apptests::setUpHome;
using apptests::storedDefault;
using apptests::watchedApp;
using namespace std::chrono_literals;

// Turns the mouse wheel over the Settings page's margin until the control
// of `action` is on view; its note then.
std::optional<nlohmann::json> scrollToSetting(const LaunchedApp& launched, const std::string& action) {
    const DesktopEnvironment& environment = launched.app.environment();
    std::optional<nlohmann::json> seen;
    testsupport::waitUntil(30s, [&] { return place(environment, "settingsPage").has_value() || launched.app.exited(); });
    for (int notch = 0; notch < 80; ++notch) {
        seen = place(environment, "setting", action);
        if (seen && seen->value("shown", false)) return seen;
        const std::optional<nlohmann::json> margin = place(environment, "settingsPage");
        if (!margin) return std::nullopt;
        // Down (button 5) towards a control below the page's middle, up
        // (button 4) towards one above it.
        const bool below = !seen || seen->value("y", 0) > margin->value("y", 0);
        launched.app.raise(launched.main);
        launched.app.xdotool({"mousemove", std::to_string(margin->value("x", 0)), std::to_string(margin->value("y", 0)),
                              "click", below ? "5" : "4"});
        // The page moved: the control's note changes with it.
        testsupport::waitUntil(5s, [&] { return place(environment, "setting", action) != seen; });
    }
    return std::nullopt;
}

// ---- Escape over the review's speaker pop-up ----

// A labelled meeting opened from the Meetings list by a double click on
// its row shows its review in the main window; its first turn's speaker
// pop-up clicked open, then Escape: the pop-up closes, and the window with
// the review stays. On a busy display a pop-up may close by itself before
// the key, and Escape then closes the window as it should: three launches
// at most.
TEST(MurmelEscape, EscapeOverTheReviewsSpeakerPopUpClosesOnlyThePopUp) {
    std::vector<std::string> failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const testsupport::SessionFolders folders;
        DesktopEnvironment environment = setUpHome("escape-review");
        for (const auto& [key, value] : folders.environment()) environment[key] = value;
        testsupport::MeetingRequest request;
        request.name = "Standup";
        request.source = AudioSource::microphoneAndSystem;
        request.seconds = 30;
        folders.labelled(request);

        LaunchedApp launched(environment, watchedApp());
        ASSERT_TRUE(launched.launched());
        const std::optional<nlohmann::json> popUp = apptests::openFirstReview(launched);
        ASSERT_TRUE(popUp.has_value()) << "the double click opened no review with a speaker pop-up; "
                                       << launched.app.errors();

        const std::string failure = apptests::escapeOverPopUp(launched, launched.main, [&] {
            launched.app.raise(launched.main);
            clickAt(launched, *popUp);
        });
        if (failure.empty()) {
            EXPECT_TRUE(apptests::reviewInMainWindow(launched).has_value()) << "Escape closed the review";
            break;
        }
        failures.push_back(failure);
    }
    EXPECT_LT(failures.size(), 3u) << testing::PrintToString(failures);
}

// ---- The review's notices ----

// The message boxes the app shows now.
std::vector<nlohmann::json> boxesShown(const DesktopEnvironment& environment) {
    const std::optional<nlohmann::json> boxes = place(environment, "boxes");
    if (!boxes) return {};
    const nlohmann::json shown = boxes->value("shown", nlohmann::json::array());
    return std::vector<nlohmann::json>(shown.begin(), shown.end());
}

// A labelled meeting whose journal holds a change made from the command
// line that no longer applies (a speaker the labels do not have renamed),
// and whose transcript files an earlier review left owed, its exports
// folder taken by a file. Its review, opened from the Meetings list by a
// double click, says under it that the change could not be applied, with
// Show, and why the files could not be written; Show opens the sheet that
// lists the change's reason; going back to all meetings closes the review
// and tells that the transcript files were not updated, and why.
TEST(MurmelReviewNotices, ShowListsTheChangeNotAppliedAndTheFailedExportIsToldOnClose) {
    const testsupport::SessionFolders folders;
    DesktopEnvironment environment = setUpHome("review-notices");
    for (const auto& [key, value] : folders.environment()) environment[key] = value;
    testsupport::MeetingRequest request;
    request.name = "Standup";
    request.source = AudioSource::microphoneAndSystem;
    request.seconds = 30;
    const testsupport::BuiltSession built = folders.labelled(request);
    SessionSpeakerStore::appendEdits(
        {testsupport::cliEdit("E1", SpeakerEditAction{SpeakerEditAction::Rename{"S9", "Nobody"}},
                              testsupport::labelledSessionMade)},
        built.folder, testsupport::testEnv());
    std::filesystem::remove_all(SessionPaths::exports(built.folder));
    std::ofstream(SessionPaths::exports(built.folder)) << "not a folder";
    PendingExports{UserDefaults(std::filesystem::path(environment.at("XDG_CONFIG_HOME")) / "Auren",
                                testsupport::testEnv())}
        .mark(built.id);

    LaunchedApp launched(environment, watchedApp());
    ASSERT_TRUE(launched.launched());
    // The review's notices come below its turns: the window made as tall as
    // the screen, as a user would to read them.
    launched.app.xdotool({"windowsize", "--sync", launched.main, "1260", "780"});
    const auto noticesSay = [&](const std::string& start) {
        const std::optional<nlohmann::json> notices = place(environment, "notices");
        if (!notices) return false;
        for (const nlohmann::json& text : notices->value("texts", nlohmann::json::array())) {
            if (text.get<std::string>().rfind(start, 0) == 0) return true;
        }
        return false;
    };
    const std::string notApplied = "1 change could not be applied.";
    for (int opening = 0; opening < 3 && !noticesSay(notApplied); ++opening) {
        launched.app.raise(launched.main);
        launched.app.xdotool({"key", "ctrl+3"});
        std::optional<nlohmann::json> row;
        ASSERT_TRUE(testsupport::waitUntil(30s, [&] {
            row = place(environment, "meetingRow");
            return (row && row->value("shown", false)) || noticesSay(notApplied);
        })) << "the Meetings list showed no meeting; " << launched.app.errors();
        if (!noticesSay(notApplied)) clickAt(launched, *row, 2);
        testsupport::waitUntil(30s, [&] { return noticesSay(notApplied); });
    }
    ASSERT_TRUE(noticesSay(notApplied)) << "the review said nothing of the change: "
                                        << place(environment, "notices").value_or(nlohmann::json()).dump()
                                        << launched.app.errors();
    // The owed files are written again as the review opens, and cannot be.
    ASSERT_TRUE(testsupport::waitUntil(60s, [&] { return noticesSay("\u26A0 "); }))
        << "the review never told the export's problem: " << place(environment, "notices")->dump();

    // Show: the sheet lists the change by its reason.
    std::optional<nlohmann::json> show;
    ASSERT_TRUE(testsupport::waitUntil(30s, [&] {
        show.reset();
        for (const nlohmann::json& note :
             apptests::jsonLines(std::filesystem::path(environment.at("HOME")) / "places.log")) {
            if (note.is_object() && note.value("event", "") == "noticeButton" && note.value("text", "") == "Show") {
                show = note;
            }
        }
        return show && show->value("shown", false) && show->value("enabled", false);
    })) << "the notice had no Show button: " << show.value_or(nlohmann::json()).dump() << " "
        << place(environment, "notices")->dump() << " window " << launched.app.size(launched.main).first << "x"
        << launched.app.size(launched.main).second;
    std::optional<nlohmann::json> sheet;
    for (int attempt = 0; attempt < 3 && !sheet; ++attempt) {
        launched.app.raise(launched.main);
        clickAt(launched, *show);
        testsupport::waitUntil(10s, [&] {
            for (const nlohmann::json& box : boxesShown(environment)) {
                if (box.value("text", "") == ReviewSpeakerCommands::staleMessage) sheet = box;
            }
            return sheet.has_value();
        });
    }
    ASSERT_TRUE(sheet.has_value()) << "Show opened no sheet; " << launched.app.errors();
    const std::string listed = sheet->value("informative", "");
    EXPECT_EQ(listed.rfind(std::string(ReviewSpeakerCommands::staleInformative) + "\n\n1 \u00D7 ", 0), 0U) << listed;
    launched.app.xdotool({"key", "Return"});
    ASSERT_TRUE(testsupport::waitUntil(30s, [&] { return boxesShown(environment).empty(); }))
        << "Return left the sheet open";

    // Back to all meetings closes the review: the transcript files were not
    // updated, and the alert says why.
    std::optional<nlohmann::json> alert;
    const std::string title = "Murmel could not update the transcript files of \u201cStandup\u201d.";
    for (int attempt = 0; attempt < 3 && !alert; ++attempt) {
        const std::optional<nlohmann::json> back = place(environment, "backButton");
        if (back && back->value("shown", false)) {
            launched.app.raise(launched.main);
            clickAt(launched, *back);
        }
        testsupport::waitUntil(10s, [&] {
            for (const nlohmann::json& box : boxesShown(environment)) {
                if (box.value("text", "") == title) alert = box;
            }
            return alert.has_value();
        });
    }
    ASSERT_TRUE(alert.has_value()) << "closing the review told nothing; " << launched.app.errors();
    const std::string informative = alert->value("informative", "");
    EXPECT_EQ(informative.rfind(std::string(AppReviews::exportsNotRewrittenText) + "\n\n", 0), 0U) << informative;
    EXPECT_GT(informative.size(), std::string(AppReviews::exportsNotRewrittenText).size() + 2) << informative;
}

// ---- Settings ----

// Without a local model the model fix and the summaries are greyed, and
// their rows say what they need and where to install it; a click on the
// model fix changes nothing.
TEST(MurmelSettings, TheRowsOfTheLocalModelSayItIsNeededWhenNoneIsInstalled) {
    LaunchedApp launched(setUpHome("fix-without-model"), watchedApp());
    ASSERT_TRUE(launched.launched());
    struct Row {
        const char* action;
        const char* detail;
    };
    const std::vector<Row> rows{
        {"toggleAIFix",
         "Fixing misheard words needs the local model: install it with murmel setup --tidy-model, or in Tidy Up."},
        {"toggleMeetingSummaries",
         "Summarizing meetings needs the local model: install it with murmel setup --tidy-model, or in Tidy Up."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        const std::optional<nlohmann::json> seen = scrollToSetting(launched, row.action);
        ASSERT_TRUE(seen.has_value()) << "Settings never showed the row; " << launched.app.errors();
        EXPECT_EQ(seen->value("detail", ""), row.detail) << seen->dump();
        EXPECT_FALSE(seen->value("enabled", true)) << seen->dump();
    }
    const std::optional<nlohmann::json> fix = scrollToSetting(launched, "toggleAIFix");
    ASSERT_TRUE(fix.has_value());
    EXPECT_FALSE(fix->value("checked", true)) << fix->dump();
    launched.app.raise(launched.main);
    clickAt(launched, *fix);
    // A click the toggle took would show at once; the row is drawn again
    // every second.
    testsupport::waitUntil(3s, [&] { return storedDefault(launched.app.environment(), "aiFix").has_value(); });
    EXPECT_FALSE(storedDefault(launched.app.environment(), "aiFix").value_or(false) == true);
    EXPECT_FALSE(place(launched.app.environment(), "setting", "toggleAIFix")->value("checked", true));
}

#ifdef AUREN_MURMEL_PATH

// A meeting of `text` read by flite, imported by the tool without a
// transcript; its folder, empty when that failed.
std::filesystem::path importSpoken(const DesktopEnvironment& environment, const std::string& name,
                                   const std::string& text) {
    const std::filesystem::path home = environment.at("HOME");
    const std::filesystem::path wav = home / (name + ".wav");
    if (testsupport::ChildProcess::run("/usr/bin/flite", {"-voice", "slt", "-t", text, "-o", wav.string()}) != 0) {
        return {};
    }
    const apptests::RunResult imported = apptests::runProgram(
        AUREN_MURMEL_PATH,
        {"session", "import", wav.string(), "--no-transcribe", "--no-postprocess", "--locale", "en-US", "--directory",
         environment.at("AUREN_DATA_DIR")},
        environment, home / "logs" / ("import-" + name + ".out"));
    if (imported.status != 0) return {};
    return imported.output.substr(0, imported.output.find('\n'));
}

// With Whisper tiny installed the way a user installs a model file of
// their own, "Transcribe meetings again when they end" switched on by a
// click in Settings: the meetings made from then on get their final
// transcripts (here one imported by the tool, taken up at the next
// launch), while a meeting made before the switch keeps the transcript it
// had (label models).
TEST(MurmelSettingsFinalTranscripts, SwitchedOnInSettingsTheMeetingsMadeSinceGetTheirFinalTranscripts) {
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(testsupport::TestModelConversions::whisperTiny("q8_0")));
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    DesktopEnvironment environment = setUpHome("settings-final", {{"meetingSummaries", false}});
    const std::filesystem::path home = environment.at("HOME");
    std::filesystem::create_directories(home / "logs");
    environment["AUREN_DATA_DIR"] = (home / "Sessions").string();
    environment["AUREN_SUPPORT_DIR"] = (home / "support").string();
    // No system bus: the power source reads unknown, which holds nothing back.
    environment["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (home / "no-system-bus").string();
    const std::filesystem::path own = home / "ggml-tiny.bin";
    std::filesystem::copy_file(converted.path, own);
    environment["AUREN_WHISPER_MODEL_FILE"] = own.string();
    const apptests::RunResult setup =
        apptests::runProgram(AUREN_MURMEL_PATH, {"setup", "--whisper"}, environment, home / "logs" / "setup.out");
    ASSERT_EQ(setup.status, 0) << setup.output;
    const std::string speech =
        "good morning everyone and thank you for joining the weekly planning meeting. today we will review the "
        "project schedule and talk about the budget for the next quarter.";
    const std::filesystem::path before = importSpoken(environment, "before", speech);
    ASSERT_FALSE(before.empty());

    {
        LaunchedApp launched(environment, watchedApp());
        ASSERT_TRUE(launched.launched());
        std::optional<nlohmann::json> toggle = scrollToSetting(launched, "toggleDeepTranscription");
        ASSERT_TRUE(toggle.has_value()) << "Settings never showed the final-transcript switch; "
                                        << launched.app.errors();
        ASSERT_TRUE(testsupport::waitUntil(30s, [&] {
            toggle = place(environment, "setting", "toggleDeepTranscription");
            return toggle->value("enabled", false);
        })) << "the switch stayed greyed with the model installed: " << toggle->dump();
        ASSERT_FALSE(toggle->value("checked", true)) << toggle->dump();
        bool switched = false;
        for (int attempt = 0; attempt < 3 && !switched; ++attempt) {
            launched.app.raise(launched.main);
            clickAt(launched, *toggle);
            switched = testsupport::waitUntil(10s, [&] {
                return storedDefault(environment, "deepTranscriptionAfterMeetings").value_or(false) == true &&
                       place(environment, "setting", "toggleDeepTranscription")->value("checked", false);
            });
        }
        ASSERT_TRUE(switched) << "the click did not switch final transcripts on; " << launched.app.errors();
        EXPECT_TRUE(storedDefault(environment, "deepTranscriptionEnabledSince").has_value());
        const std::optional<int> status = launched.app.quit(60s);
        ASSERT_TRUE(status.has_value()) << "the app still runs after SIGTERM";
        EXPECT_EQ(*status, 0) << launched.app.errors();
    }

    const std::filesystem::path after = importSpoken(environment, "after", speech);
    ASSERT_FALSE(after.empty());
    LaunchedApp again(environment, watchedApp());
    ASSERT_TRUE(again.launched());
    std::optional<std::string> engine;
    testsupport::waitUntil(10min, [&] {
        engine = apptests::currentEngine(after);
        return again.app.exited() || (engine && engine->starts_with("whisper:"));
    });
    EXPECT_EQ(engine, std::optional<std::string>("whisper:tiny")) << "the meeting made since kept its transcript; "
                                                                 << again.app.errors();
    EXPECT_FALSE(apptests::currentEngine(before).value_or("").starts_with("whisper:"));
    const std::optional<int> status = again.app.quit(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << again.app.errors();
}

// Whisper tiny installed from Settings: the final-transcript model's row
// says it is not installed and offers Install Model; a click on it sets the
// model up through the tool (from the model file the user has, as the
// tool's own set-up takes it, no network), and the row then says it is
// installed, as the tool's doctor does (label models).
TEST(MurmelSettingsFinalTranscripts, InstallModelInSettingsSetsUpTheFinalTranscriptModel) {
    testsupport::TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(testsupport::TestModelConversions::whisperTiny("q8_0")));
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    DesktopEnvironment environment = setUpHome("settings-install", {{"meetingSummaries", false}});
    const std::filesystem::path home = environment.at("HOME");
    std::filesystem::create_directories(home / "logs");
    environment["AUREN_DATA_DIR"] = (home / "Sessions").string();
    environment["AUREN_SUPPORT_DIR"] = (home / "support").string();
    const std::filesystem::path own = home / "ggml-tiny.bin";
    std::filesystem::copy_file(converted.path, own);
    environment["AUREN_WHISPER_MODEL_FILE"] = own.string();
    const auto doctorSays = [&] {
        const apptests::RunResult doctor =
            apptests::runProgram(AUREN_MURMEL_PATH, {"doctor", "--json"}, environment, home / "logs" / "doctor.out");
        const nlohmann::json report = nlohmann::json::parse(doctor.output, nullptr, false);
        return report.is_object() ? report.value("deepTranscriptionModel", "") : std::string();
    };
    ASSERT_EQ(doctorSays(), "notInstalled");

    LaunchedApp launched(environment, watchedApp());
    ASSERT_TRUE(launched.launched());
    std::optional<nlohmann::json> row = scrollToSetting(launched, "deepTranscriptionModel");
    ASSERT_TRUE(row.has_value()) << "Settings never showed the final-transcript model's row; " << launched.app.errors();
    // The button whole on the page, not at its edge: near the page's middle.
    for (int notch = 0; notch < 10; ++notch) {
        const std::optional<nlohmann::json> margin = place(environment, "settingsPage");
        row = place(environment, "setting", "deepTranscriptionModel");
        if (!margin || std::abs(row->value("y", 0) - margin->value("y", 0)) < 120) break;
        launched.app.raise(launched.main);
        launched.app.xdotool({"mousemove", std::to_string(margin->value("x", 0)), std::to_string(margin->value("y", 0)),
                              "click", row->value("y", 0) > margin->value("y", 0) ? "5" : "4"});
        testsupport::waitUntil(5s, [&] { return place(environment, "setting", "deepTranscriptionModel") != row; });
    }
    ASSERT_TRUE(testsupport::waitUntil(30s, [&] {
        row = place(environment, "setting", "deepTranscriptionModel");
        return row->value("detail", "") == "The final-transcript model is not installed.";
    })) << row->dump();
    EXPECT_TRUE(row->value("enabled", false)) << row->dump();

    const std::string installed = "Installed: meetings can be transcribed again when they end.";
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        launched.app.raise(launched.main);
        clickAt(launched, *row);
        // A click the button took starts the set-up: the row leaves "not
        // installed" at once.
        if (!testsupport::waitUntil(10s, [&] {
                return place(environment, "setting", "deepTranscriptionModel")->value("detail", "") !=
                       "The final-transcript model is not installed.";
            })) {
            continue;
        }
        done = testsupport::waitUntil(5min, [&] {
            return launched.app.exited() ||
                   place(environment, "setting", "deepTranscriptionModel")->value("detail", "") == installed;
        });
    }
    ASSERT_TRUE(done) << "the row never said the model is installed: "
                      << place(environment, "setting", "deepTranscriptionModel")->dump() << launched.app.errors();
    EXPECT_FALSE(launched.app.exited()) << launched.app.errors();
    EXPECT_EQ(doctorSays(), "installed");
    const std::optional<int> status = launched.app.quit(60s);
    ASSERT_TRUE(status.has_value()) << "the app still runs after SIGTERM";
    EXPECT_EQ(*status, 0) << launched.app.errors();
}

#endif

}  // namespace MurmelReviewSettingsTests
}  // namespace auren
