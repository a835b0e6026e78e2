#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingEffect.hpp"
#include "AurenMeeting/Workspace/Controller/NamingOffers.hpp"

namespace auren {

// Whether a session's saved speaker labels are ready, read off the main
// executor: before a finished meeting claims ready speakers, and after a
// speaker-labelling command of the app ended. Every member runs on `main`;
// its checks hold it weakly.
class LabelsReadyCheck : public std::enable_shared_from_this<LabelsReadyCheck> {
public:
    struct Setup {
        std::shared_ptr<Executor> main;
        // The sessions folder.
        std::filesystem::path root;
        // Whose file steps speakerLabelsReady reads through.
        std::reference_wrapper<const SystemEnv> env;
        // Reads a session folder's labels on the worker pool; empty:
        // speakerLabelsReady.
        std::function<bool(const std::filesystem::path& session)> labelsReady{};
        // Told the finished meeting, once its labels were read.
        std::function<void(const MeetingEffect&)> onEffect;
        // Refreshed after each finished meeting was told.
        std::shared_ptr<NamingOffers> namingOffers;
    };

    explicit LabelsReadyCheck(Setup setup);

    // Whether a speaker-labelling command of the app that ended with `code`
    // left ready labels in `session`: read off the main executor for 0
    // (done) and 3 (partly done), false without reading for any other code.
    LaunchedTask<bool> labellingCommandEnded(const std::filesystem::path& session, std::int32_t code);
    // Tells the meeting finished (MeetingEffect::Finished), its speakers
    // ready only when its saved labels say so, then refreshes the naming
    // offer.
    void finishOnceChecked(const std::string& sessionID, const std::string& summary);

    // Whether the session folder's saved speaker labels are ready, read on
    // the calling thread.
    static bool speakerLabelsReady(const std::filesystem::path& session, const SystemEnv& env);

private:
    static Task<bool> readOffMain(std::function<bool(const std::filesystem::path&)> read,
                                  std::filesystem::path session);
    static Task<void> checked(std::weak_ptr<LabelsReadyCheck> weak, std::string sessionID, std::string summary);

    const std::shared_ptr<Executor> main_;
    const std::filesystem::path root_;
    const std::function<bool(const std::filesystem::path&)> labelsReady_;
    const std::function<void(const MeetingEffect&)> onEffect_;
    const std::shared_ptr<NamingOffers> namingOffers_;
};

}  // namespace auren
