#pragma once

#include <functional>
#include <memory>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"

namespace auren {

class AppBackgroundJobs;
class AppBulkMeetings;
class AppCorrectionsSection;
class AppDictationHistory;
class AppNaturalVoices;
class AppPeople;
class AppPronunciations;
class AppReadAloud;
class AppReading;
class AppReviews;
class AppSpeakerModels;
class AppTidy;
class AurenAppDelegate;
class Executor;
struct SystemEnv;

// The app as its entry puts it together: the live parts, every feature's
// side installed into the hooks, then the delegate made over both and each
// side bound to it. The sides are kept here for the life of the app.
struct LiveApp {
    AppHooks hooks = AppHooks::absent();
    AppParts parts;
    // The sides, in the order they are made (and go in the other).
    std::shared_ptr<AppSpeakerModels> speakerModels;
    std::shared_ptr<AppPeople> people;
    std::shared_ptr<AppReading> reading;
    std::shared_ptr<AppReadAloud> readAloud;
    std::shared_ptr<AppPronunciations> pronunciations;
    // What the sides made later reach the delegate through.
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> reviewsApp;
    std::shared_ptr<AppBackgroundJobs> backgroundJobs;
    std::shared_ptr<AppReviews> reviews;
    std::shared_ptr<std::weak_ptr<AurenAppDelegate>> bulkApp;
    std::shared_ptr<AppBulkMeetings> bulkMeetings;
    std::shared_ptr<AppTidy> tidy;
    std::shared_ptr<AppCorrectionsSection> corrections;
    std::shared_ptr<AppDictationHistory> history;
    std::shared_ptr<AppNaturalVoices> naturalVoices;
    // The delegate once `makeDelegate` made it (none before), gone first.
    std::shared_ptr<AurenAppDelegate> delegate;

    // The live parts over `env` and `environment` with every side installed
    // into the hooks; the delegate not yet made. `exitLoop` ends the event
    // loop.
    static LiveApp assemble(const SystemEnv& env, const std::shared_ptr<Executor>& main,
                            const Environment& environment, std::function<void()> exitLoop);
    // Makes the delegate over the parts and hooks (both moved into it) and
    // binds every side to it.
    const std::shared_ptr<AurenAppDelegate>& makeDelegate();
};

}  // namespace auren
