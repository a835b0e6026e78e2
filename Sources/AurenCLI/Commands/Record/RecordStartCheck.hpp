#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Live/Recording/RecordingOptions.hpp"

namespace auren {

// What `record start` learns about a recording's options before anything
// is recorded, and what it makes of that: an option that cannot work is
// refused at once instead of failing after the meeting, and one that lets
// the recording go on but will fall short is said at the start.
namespace RecordStartCheck {

// One model's answer for a language: its asset status ("installed",
// "supported", "downloading", ...), or the sentence with which the speech
// engine refuses the language.
struct ModelAnswer {
    std::optional<std::string> status;
    std::optional<std::string> refusal;

    bool operator==(const ModelAnswer&) const = default;
};

// What the computer answered. A question that was not asked, or could not
// be answered, is absent and decides nothing.
struct Conditions {
    std::map<std::string, ModelAnswer> models;  // by language, as the options name it
    // The running applications' identifiers that --app matches (process
    // binaries and desktop IDs).
    std::optional<std::vector<std::string>> applications;

    bool operator==(const Conditions&) const = default;
};

struct Verdict {
    std::optional<std::string> refusal;  // the sentence that ends the command before recording
    std::vector<std::string> warnings;   // lines said at the start of a recording that goes on

    bool operator==(const Verdict&) const = default;
};

// The languages whose models a recording needs: the live locale and the
// meeting's other languages; none for --record-only.
std::vector<std::string> languagesToAsk(const RecordingOptions& options);

// Whether the running applications are worth asking about: --app with a
// source that records system audio.
bool asksApplications(const RecordingOptions& options);

// The verdict, checked in this order: a language the speech engine does not
// support (the live one first; refused by the engine, or with the status
// "unsupported") is refused with the engine's sentence; --app
// naming no running application is refused with "No running application
// matches <app>."; a meeting language other than the live one whose model is
// not installed or still downloading is a warning (the live one's own
// warning comes from the recorder, which retries it after the stop).
Verdict judge(const RecordingOptions& options, const Conditions& conditions);

}  // namespace RecordStartCheck

}  // namespace auren
