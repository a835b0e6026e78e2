/*
 * Checks the download's state as plain values, without a process or a loop. `ended` turns the
 * phase before the end, the exit code, the last output line and whether the pack is installed into
 * the next phase; `row` turns a pack and its phase into what the settings show.
 */
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceDownload.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace NaturalVoiceDownloadTests {

using Download = NaturalVoiceDownload;

TEST(NaturalVoiceDownloadTests, theEndOfADownloadGivesItsPhase) {
    struct Case {
        std::string name;
        Download::Phase before;
        std::int32_t code;
        std::optional<std::string> lastLine;
        bool installed;
        Download::Phase after;
    };
    // The rows fix an order of precedence. An installed pack wins over everything, then a
    // cancellation, then the tool's error sentence without its "Error: " prefix, and last the bare
    // code. So code 1 with "Error: X." while cancelling ends as `NotInstalled`, not as `Failed`.
    // Code 0 alone proves nothing: without the pack it is still a failure.
    const std::vector<Case> cases = {
        {"installed wins over a code", Download::Downloading{"…"}, 1, "Error: no.", true, Download::Installed{}},
        {"installed wins while cancelling", Download::Cancelling{}, 143, std::nullopt, true, Download::Installed{}},
        {"cancelled", Download::Cancelling{}, 1, "Error: X.", false, Download::NotInstalled{}},
        {"0 without the pack", Download::Downloading{"…"}, 0, "Done.", false,
         Download::Failed{"The voices were not installed."}},
        {"the tool's sentence", Download::Downloading{"…"}, 1, "Error: The disk is full.", false,
         Download::Failed{"The disk is full."}},
        {"no line", Download::Downloading{"…"}, 143, std::nullopt, false,
         Download::Failed{"The download failed (code 143)."}},
    };
    for (const Case& each : cases) {
        Download download{NaturalVoicePack::english, each.before};
        download.ended(each.code, each.lastLine, each.installed);
        EXPECT_EQ(download.phase, each.after) << each.name;
    }
}

TEST(NaturalVoiceDownloadTests, eachPhaseDrawsItsRow) {
    struct Case {
        NaturalVoicePack pack;
        Download::Phase phase;
        Download::Row row;
    };
    // The size and the voice names depend on the pack, the rest on the phase. The first flag is
    // true only for `Installed` and the second only for `Failed`. The last is false while
    // cancelling and while another process installs, although both rows still carry a button
    // label.
    const std::vector<Case> cases = {
        {NaturalVoicePack::english, Download::NotInstalled{},
         {false, false,
          "Not installed — natural voices that run on this computer (Alba and others), about 530 MB. System voices "
          "read until then.",
          "Download (530 MB)…", true}},
        {NaturalVoicePack::french, Download::Downloading{"Downloading 12%…"},
         {false, false, "Downloading 12%…", "Cancel", true}},
        {NaturalVoicePack::french, Download::Failed{"The disk is full."},
         {false, true, "Download failed: The disk is full.", "Try Again (1.9 GB)…", true}},
        {NaturalVoicePack::english, Download::Cancelling{}, {false, false, "Cancelling…", "Cancel", false}},
        {NaturalVoicePack::french, Download::Installed{},
         {true, false, "Installed — new French readings use Estelle unless you choose another voice", std::nullopt,
          true}},
        {NaturalVoicePack::english, Download::OtherProcess{},
         {false, false, "Being installed by another process…", "Download (530 MB)…", false}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ((Download{each.pack, each.phase}.row()), each.row) << each.row.detail;
    }
    // The comparisons of phases above rely on equality looking inside the values. These two make
    // sure that a different failure text, or a different pack in the same phase, counts as
    // different.
    EXPECT_NE((Download{NaturalVoicePack::english, Download::Failed{"a"}}),
              (Download{NaturalVoicePack::english, Download::Failed{"b"}}));
    EXPECT_NE((Download{NaturalVoicePack::english, Download::Installed{}}),
              (Download{NaturalVoicePack::french, Download::Installed{}}));
}

}  // namespace NaturalVoiceDownloadTests
}  // namespace auren
