/*
 * Serves four session controls with one class, whose command_ picks the name, the help text and
 * whether a label is offered. configure binds the arguments to the fields, validate checks the
 * path and the label, and run hands the fields to RecorderControl::send.
 */
#include "AurenCLI/Commands/Record/RecordControlCommand.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Commands/Record/RecorderControl.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"

namespace auren {

const char* RecordControlCommand::nameOf(ControlCommand command) {
    switch (command) {
        case ControlCommand::stop: return "stop";
        case ControlCommand::pause: return "pause";
        case ControlCommand::resume: return "resume";
        case ControlCommand::marker: return "marker";
    }
    // Reached only by a value outside the enumerators; without a default label, the compiler can
    // warn when a new one is not handled.
    return "";
}

const char* RecordControlCommand::abstractOf(ControlCommand command) {
    switch (command) {
        case ControlCommand::stop: return "Ask a running recorder to stop and save, by exact session ID.";
        case ControlCommand::pause:
            return "Pause a running recording: capture stops until resume, and the gap is marked.";
        case ControlCommand::resume: return "Resume a paused recording in the same session.";
        case ControlCommand::marker: return "Add a marker at the current point of a running recording.";
    }
    return "";
}

void RecordControlCommand::configure(CLI::App& app) {
    app.add_option("session-id", sessionID_, "The session ID from murmel record status.")
        ->required()
        ->type_name("<session-id>");
    // For the other three commands label_ stays unset, so validate passes over it and send gets no
    // label.
    if (command_ == ControlCommand::marker) {
        app.add_option_function<std::string>(
               "--label", [this](const std::string& value) { label_ = value; },
               "Text for the marker (at most 200 characters).")
            ->type_name("<label>");
    }
    app.add_option_function<std::string>(
           "--directory", [this](const std::string& value) { directory_ = value; }, "Session output root.")
        ->type_name("<directory>");
    app.add_flag("--no-wait", noWait_, "Do not wait for the recorder to confirm the request.");
}

void RecordControlCommand::validate() {
    if (directory_) requireUTF8Path(*directory_, "--directory");
    // The length is counted in graphemes, not bytes, so an accented letter of several bytes counts
    // once. The message spells out 200 itself and has to change together with labelLimit.
    if (label_ && Graphemes::count(*label_) > ControlInbox::labelLimit) {
        throw ValidationError("--label is limited to 200 characters.");
    }
}

void RecordControlCommand::run() { RecorderControl::send(command_, label_, sessionID_, directory_, noWait_); }

}  // namespace auren
