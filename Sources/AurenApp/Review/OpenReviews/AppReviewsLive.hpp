#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Review/OpenReviews/AppReviews.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

namespace auren {

class AurenAppDelegate;
struct AppParts;

// The app's own reviews: loaded over the support folder's people with the
// sound server's playback, shown through the delegate's Meetings section,
// the word list, corrections.json and alerts of the delegate `app` names
// once it is bound (until then, and once it is gone, nothing opens).
namespace AppReviewsLive {

AppReviewsParts parts(std::shared_ptr<std::weak_ptr<AurenAppDelegate>> app, const AppParts& parts);

// The writer a review learns corrections through: each change applied to
// `file` (corrections.json) under its lock, its errors passed on; the
// file's watcher takes the change into use.
ReviewCorrectionLearning::CorrectionsWriter correctionsWriter(std::filesystem::path file, const SystemEnv& env);

// The often-heard-as spellings of a term in the word list of `store` read
// now, and a term added from a review with the notice it answers.
std::optional<std::vector<std::string>> heardAs(const WordListStore& store, const std::string& term);
std::string addTerm(const WordListStore& store, const std::string& term, const std::optional<std::string>& heardAs,
                    Date now);

}  // namespace AppReviewsLive

}  // namespace auren
