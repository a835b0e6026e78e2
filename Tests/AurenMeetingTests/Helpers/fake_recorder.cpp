// A stand-in for a running recorder, for tests of everything that reaches a
// recorder through its session folder (liveness, the record commands, the
// app's controller). It creates the session, holds its writer lock, keeps
// status.json fresh and answers the control inbox as scripted.
//
//   fake_recorder <sessions root> <session ID> [<meeting name>]
//
// Once the session exists and its first status is written it prints "ready".
// Each line on standard input is one command, answered with "ok":
//   answer apply            (the default) apply every request: pause and
//                           resume change the phase, marker adds a "marker"
//                           journal event at the elapsed time, stop sets the
//                           phase "stopping"
//   answer ignore <text>    answer "ignored" with that message
//   answer reject <text>    answer "rejected" with that message
//   answer silent           leave requests in the inbox
//   phase <phase>           the status's phase from now on
//   elapsed <seconds>       the status's elapsed seconds from now on
//   stale <seconds>         stop the heartbeat and date the status that far back
//   release-writer          give up the writer lock (the recorder's files stay)
//   take-lease              take the processing lease
//   exit <reason>           the exit sequence: close the inbox, answer what
//                           waits "ignored", write the exit record (phase
//                           "exited", the manifest's status "complete"),
//                           clean the inbox and release every lock
// When its input ends, it exits with 0 without writing anything more (to a
// reader it then looks like a recorder that died).
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace {

using namespace auren;
using Clock = std::chrono::system_clock;

Date now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(Clock::now()); }

class FakeRecorder {
public:
    FakeRecorder(const std::filesystem::path& root, const std::string& sessionID, const std::string& name)
        : archive_(SessionArchive::create(root, {.name = name,
                                                 .source = AudioSource::microphone,
                                                 .locale = "en-US",
                                                 .backend = SpeechBackend::speech,
                                                 .id = sessionID,
                                                 .env = SystemEnv::host()})),
          session_(archive_->directory()),
          inbox_(session_, sessionID, SystemEnv::host()) {
        status_.sessionID = sessionID;
        status_.name = name;
        status_.pid = static_cast<std::int32_t>(::getpid());
        status_.phase = RecorderPhase::recording;
        status_.startedAt = now();
        writeStatus();
    }

    void run() {
        std::jthread worker([this](std::stop_token token) {
            while (!token.stop_requested()) {
                tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        say("ready");
        for (std::string line; std::getline(std::cin, line);) {
            handle(line);
            say("ok");
        }
    }

private:
    static void say(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text.data(), text.size());
    }

    void handle(const std::string& line) {
        std::istringstream words(line);
        std::string command, argument;
        words >> command;
        std::getline(words >> std::ws, argument);
        std::lock_guard lock(mutex_);
        if (command == "answer") {
            const auto space = argument.find(' ');
            answer_ = argument.substr(0, space);
            message_ = space == std::string::npos ? std::string() : argument.substr(space + 1);
        } else if (command == "phase") {
            status_.phase = *fromRawValue<RecorderPhase>(argument);
            writeStatus();
        } else if (command == "elapsed") {
            status_.elapsedSeconds = std::stod(argument);
            writeStatus();
        } else if (command == "stale") {
            heartbeat_ = false;
            writeStatus(now() - std::chrono::seconds(std::stoi(argument)));
        } else if (command == "release-writer") {
            archive_->releaseLock();
        } else if (command == "take-lease") {
            lease_ = SessionArchive::acquireProcessingLease(session_, std::chrono::seconds(1), SystemEnv::host());
        } else if (command == "exit") {
            exitSequence(argument);
        }
    }

    // One pass: answer the inbox, renew the status.
    void tick() {
        std::lock_guard lock(mutex_);
        if (exited_) return;
        if (answer_ != "silent") {
            for (auto& item : inbox_.poll()) {
                if (auto* request = std::get_if<ControlRequest>(&item)) answer(*request);
            }
        }
        if (heartbeat_) writeStatus();
    }

    void answer(const ControlRequest& request) {
        ControlAck ack{request.id, request.command, ControlResult::applied, std::nullopt, now()};
        if (answer_ == "ignore" || answer_ == "reject") {
            ack.result = answer_ == "ignore" ? ControlResult::ignored : ControlResult::rejected;
            if (!message_.empty()) ack.message = message_;
        } else {
            switch (request.command) {
                case ControlCommand::stop: status_.phase = RecorderPhase::stopping; break;
                case ControlCommand::pause: status_.phase = RecorderPhase::paused; break;
                case ControlCommand::resume: status_.phase = RecorderPhase::recording; break;
                case ControlCommand::marker: {
                    std::map<std::string, std::string> details{{"at", NumberText::describe(status_.elapsedSeconds)},
                                                               {"requestID", request.id}};
                    if (request.label) details["label"] = *request.label;
                    archive_->recordEvent(MeetingEventKind::marker, details);
                    status_.markers += 1;
                    break;
                }
            }
        }
        status_.handledRequests.push_back(ack);
        if (status_.handledRequests.size() > 32) status_.handledRequests.erase(status_.handledRequests.begin());
        writeStatus();
    }

    void exitSequence(const std::string& reason) {
        ControlInbox::closePublication(session_, SystemEnv::host());
        for (auto& item : inbox_.poll()) {
            if (auto* request = std::get_if<ControlRequest>(&item)) {
                status_.handledRequests.push_back(ControlAck{request->id, request->command, ControlResult::ignored,
                                                             "The recorder is already stopping.", now()});
            }
        }
        status_.phase = RecorderPhase::exited;
        status_.exit = RecorderExit{ArchiveStatus::complete, StopReason(reason.empty() ? "requested" : reason),
                                    std::nullopt, std::nullopt, std::nullopt};
        writeStatus();
        ControlInbox::removeLeftovers(session_, SystemEnv::host());
        ControlInbox::removeClosedMarker(session_, SystemEnv::host());
        try {
            archive_->finish(ArchiveStatus::complete, false);
        } catch (const std::exception&) {
            // The writer was given up before: nothing more to close.
        }
        lease_.reset();
        exited_ = true;
    }

    void writeStatus(std::optional<Date> updatedAt = std::nullopt) {
        status_.sequence += 1;
        status_.updatedAt = updatedAt.value_or(now());
        AtomicFile::writeJSON(status_, SessionPaths::status(session_), 0600, SystemEnv::host());
    }

    std::shared_ptr<SessionArchive> archive_;
    std::filesystem::path session_;
    ControlInbox inbox_;
    std::mutex mutex_;
    RecorderStatus status_;
    std::string answer_ = "apply";
    std::string message_;
    bool heartbeat_ = true;
    bool exited_ = false;
    std::shared_ptr<ProcessingLease> lease_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: fake_recorder <sessions root> <session ID> [<meeting name>]\n";
        return 2;
    }
    FakeRecorder recorder(argv[1], argv[2], argc > 3 ? argv[3] : "Weekly sync");
    recorder.run();
    return 0;
}
