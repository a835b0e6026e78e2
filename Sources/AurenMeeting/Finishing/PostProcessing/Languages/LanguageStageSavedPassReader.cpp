#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageSavedPassReader.hpp"

#include <list>
#include <optional>
#include <utility>

#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRequests.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenStorage/Files/BesideWork.hpp"

namespace auren::LanguageStage {

std::map<std::string, Transcript> findSavedPasses(const std::vector<std::string>& languages,
                                                  const std::vector<ArchiveEvent>& events,
                                                  const std::filesystem::path& session,
                                                  const SessionManifest& manifest, bool expectsWords,
                                                  const SystemEnv& env) {
    const std::vector<std::string> tracks = sessionTracks(manifest);
    // One language's saved pass made ready for the merge; none without a pass.
    const auto find = [&](std::size_t index) {
        std::optional<Transcript> pass = savedPass(languages[index], events, session, manifest, expectsWords, env);
        if (pass) pass->segments = attributed(std::move(pass->segments), tracks);
        return pass;
    };
    // The first language is read here, each other one beside; a failure is
    // passed on in the languages' order (the reads not taken yet are joined
    // as they go).
    std::list<BesideWork<std::optional<Transcript>>> readers;
    for (std::size_t index = 1; index < languages.size(); ++index) {
        readers.emplace_back([&find, index] { return find(index); });
    }
    std::vector<std::optional<Transcript>> slots;
    slots.reserve(languages.size());
    if (!languages.empty()) slots.push_back(find(0));
    for (auto& reader : readers) slots.push_back(reader.take());
    std::map<std::string, Transcript> found;
    for (std::size_t index = 0; index < languages.size(); ++index)
        if (slots[index]) found.insert_or_assign(languages[index], std::move(*slots[index]));
    return found;
}

}  // namespace auren::LanguageStage
