#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

// Where one natural-voice pack's download stands, and the pack's row in
// Settings › Reading drawn from it. A plain value: its owner changes the
// phase as the tool's `setup --natural-voices` runs and ends.
struct NaturalVoiceDownload {
    struct NotInstalled {
        bool operator==(const NotInstalled&) const = default;
    };
    // This app's download runs; the progress line to show.
    struct Downloading {
        std::string line;
        bool operator==(const Downloading&) const = default;
    };
    // The last download ended without installing; why.
    struct Failed {
        std::string reason;
        bool operator==(const Failed&) const = default;
    };
    // Cancel was pressed; the child was told to stop and has not ended.
    struct Cancelling {
        bool operator==(const Cancelling&) const = default;
    };
    struct Installed {
        bool operator==(const Installed&) const = default;
    };
    // Another process installs the pack.
    struct OtherProcess {
        bool operator==(const OtherProcess&) const = default;
    };
    using Phase = std::variant<NotInstalled, Downloading, Failed, Cancelling, Installed, OtherProcess>;

    // The row: the done mark, the problem mark, the line under the pack's
    // name, the button's title (none: no button) and whether it can be
    // pressed.
    struct Row {
        bool done = false;
        bool problem = false;
        std::string detail;
        std::optional<std::string> button;
        bool enabled = true;

        bool operator==(const Row&) const = default;
    };

    NaturalVoicePack pack = NaturalVoicePack::english;
    Phase phase = NotInstalled{};

    bool operator==(const NaturalVoiceDownload&) const = default;

    Row row() const;

    // This app's download child ended with `code`, its output's last
    // non-empty line `lastLine`; `installed`: a fresh scan found the pack.
    // Installed wins; a cancelled download is not installed, not failed;
    // otherwise it failed, with the tool's sentence when there is one.
    void ended(std::int32_t code, const std::optional<std::string>& lastLine, bool installed);
};

}  // namespace auren
