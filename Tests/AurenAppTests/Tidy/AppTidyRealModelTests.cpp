/*
 * Runs the section's set-up and one tidy-up with the built tool and a real model, and is compiled
 * only where the build defines the tool's path. The environment is pointed at a temporary folder
 * first, then the side is made over a launcher and a runner, and a shown pane is worked through
 * its buttons. The model has to be installed before the tidy-up, as the button stays disabled
 * until then. All waiting goes through one helper that runs the main executor and Qt's events on
 * the test's own thread.
 */
#ifdef AUREN_MURMEL_PATH

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "AurenApp/MainWindow/Tidy/TidyPane.hpp"
#include "AurenApp/Tidy/AppTidy.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "Support/EnvironmentScope.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoCores.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

// The Tidy Up section over the built `murmel`: the converted
// SmolLM2-1.7B-Instruct file installed as the Tidy Up model through the
// section's set-up (`setup --tidy-model --from`), then a dictated sentence
// with fillers tidied by `tidy --json` on it, the tool kept to two cores.

namespace auren {
namespace AppTidyRealModelTests {

using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

TEST(AppTidyRealModel, TheSectionTidiesADictationWithTheModelItInstalled) {
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::smolLM2_1_7B()));
    // Must come before the pane and its file dialog, since Qt needs a QApplication before any
    // widget is made.
    apptests::testApplication();
    testsupport::TemporaryFolder folder;
    const std::filesystem::path root = folder / "Models";
    // These scopes are declared before the workers, the launcher and the side, so they are
    // destroyed after them and the variables hold for as long as those can start anything.
    const testsupport::EnvironmentScope support("AUREN_SUPPORT_DIR", (folder / "Support").string());
    const testsupport::EnvironmentScope tidyModels("AUREN_TIDY_MODELS_DIR", root.string());
    const testsupport::EnvironmentScope cache("XDG_CACHE_HOME", (folder / "cache").string());
    std::filesystem::create_directories(folder / "tmp");
    std::filesystem::permissions(folder / "tmp", std::filesystem::perms::owner_all);
    testsupport::useTwoCores();

    WorkerPool workers{2, "tidy-real-model"};
    const auto main = std::make_shared<ManualExecutor>(workers);
    const auto maintenance = MaintenanceLauncher::make(AUREN_MURMEL_PATH, main, workers.timer());
    const auto commands = std::make_shared<CommandRunner>(maintenance, folder / "tmp", testsupport::testEnv());
    // The tools are captured by reference, which holds because both are declared before the side.
    // The model status looks in the same root that the environment names for the tool, so the pane
    // and the tool agree on what is installed. The quit hook drops its function, as this test does
    // not quit.
    const std::shared_ptr<AppTidy> side = AppTidy::make(AppTidyParts{
        .main = main,
        .timer = workers.timer(),
        .env = testsupport::testEnv(),
        .tools = [&] { return std::optional<AppTidyTools>(AppTidyTools{commands, maintenance}); },
        .lastDictation = [] { return std::optional<std::string>("so um I think we should uh go"); },
        .copy = [](const std::string&) { return true; },
        .modelStatus = [root] { return TidyModel::status(root, testsupport::testEnv()); },
        .onQuit = [](std::function<void()>) {},
    });
    TidyPane pane(side->actions());
    // Bypassing the window manager lets the window be exposed on a display that runs none.
    pane.setWindowFlag(Qt::X11BypassWindowManagerHint);
    pane.resize(760, 900);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // The executor and Qt's queue both need this thread, so a plain wait would stall the run. The
    // long limit leaves room for copying, loading and running a real model on two cores.
    const auto pump = [&](const std::function<bool()>& condition) {
        return testsupport::waitUntil(std::chrono::minutes(15), [&] {
            main->runUntilIdle();
            QCoreApplication::processEvents();
            return condition();
        });
    };

    // The model's file chosen in the open panel is checked, then copied.
    pane.controls().fromFile->click();
    // The dialog is found as a child of the pane, so it must already exist when the click returns.
    auto* panel = pane.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    // Emitting the signal stands for the user's choice of a file; rejecting the panel afterwards
    // closes it without choosing again.
    Q_EMIT panel->fileSelected(QString::fromStdString(converted.path.string()));
    panel->reject();
    // Checked before any pumping, so that the button's later enabling can only come from the
    // set-up that was just started.
    ASSERT_FALSE(pane.controls().tidy->isEnabled());
    ASSERT_TRUE(pump([&] { return pane.controls().tidy->isEnabled(); }));
    ASSERT_EQ(pane.controls().model->text().toStdString(), "Qwen3.5 9B tidies on this computer.");
    // Asks the model folder itself, so the pane's label is not the only evidence of the install.
    ASSERT_EQ(TidyModel::status(root, testsupport::testEnv()), DeepModelStatus::installed);

    pane.controls().last->click();
    pane.controls().tidy->click();
    // The cancel button hides when a run ends, well or badly. The review is there only after a
    // good run, so the next check prints the status text to tell why one failed.
    ASSERT_TRUE(pump([&] { return pane.controls().cancel->isHidden(); }));
    ASSERT_TRUE(pane.review().has_value()) << pane.controls().status->text().toStdString();
    EXPECT_EQ(pane.controls().status->text().toStdString(), "Tidied with Qwen3.5 9B.");
    std::vector<std::string> struck;
    // Qt splits each block into fragments of one format, so the removed words are the fragments
    // with strike-out. They are trimmed because a neighbouring space may be struck along with the
    // word.
    for (QTextBlock block = pane.controls().result->document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().fontStrikeOut()) {
                struck.push_back(fragment.fragment().text().trimmed().toStdString());
            }
        }
    }
    std::printf("[ tidied   ] %s\n", pane.review()->text().c_str());
    // Only "um" is required, although the dictation also holds "uh": a real model's wording is not
    // fixed enough to compare the whole text.
    EXPECT_NE(std::find(struck.begin(), struck.end(), "um"), struck.end());
    // The spaces around the word keep letters inside a longer word from matching.
    EXPECT_EQ(pane.review()->text().find(" um "), std::string::npos);
    pane.hide();
    // The workers stop while the executor, the side and the pane still exist, so no task of theirs
    // can meet a destroyed object.
    workers.shutdown();
}

}  // namespace AppTidyRealModelTests
}  // namespace auren

#endif
