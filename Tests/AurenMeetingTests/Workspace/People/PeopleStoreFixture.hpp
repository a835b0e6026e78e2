#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unicode/locid.h>

#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

// People and a real people store in a temporary folder, for the tests of the
// people queries, the export and the names cache.
namespace auren::PeopleStoreFixture {

inline const Date kDay = std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours{9};
inline const EmbeddingModelID kModel{"voice-model", "r1"};

// A date `minutes` after kDay.
inline Date at(int minutes) {
    return kDay + std::chrono::minutes{minutes};
}

inline VoiceprintSample sample(std::string id, std::string session, Date addedAt = kDay,
                               std::vector<float> embedding = {1.0F, -0.5F}) {
    VoiceprintSample value;
    value.id = std::move(id);
    value.sessionID = std::move(session);
    value.sessionName = "Weekly sync";
    value.speakerIDs = {"S1"};
    value.speechSeconds = 42.5;
    value.embedding = FloatVector{std::move(embedding)};
    value.addedAt = addedAt;
    return value;
}

// A person last used at `lastUsed`; with samples, of kModel.
inline SpeakerProfile person(std::string id, std::string name, Date lastUsed = kDay,
                             std::vector<VoiceprintSample> samples = {}) {
    SpeakerProfile value;
    value.id = std::move(id);
    value.displayName = std::move(name);
    value.createdAt = kDay;
    value.lastUsedAt = lastUsed;
    if (!samples.empty()) value.embeddingModel = kModel;
    value.samples = std::move(samples);
    return value;
}

inline std::vector<std::string> idsOf(const std::vector<SpeakerProfile>& people) {
    std::vector<std::string> ids;
    for (const auto& profile : people) ids.push_back(profile.id);
    return ids;
}

// A people store in a fresh temporary folder.
class StoreFolder {
public:
    StoreFolder() : store_(folder_.path() / "Speakers", testsupport::testEnv()) {}

    const SpeakerProfileStore& store() const noexcept { return store_; }
    std::filesystem::path file() const { return store_.databaseURL(); }
    std::filesystem::path path(const std::string& name) const { return folder_ / name; }

    // Saves `database` through the store itself.
    void save(const SpeakerProfileDatabase& database) const {
        store_.update([&](SpeakerProfileDatabase& stored) { stored = database; });
    }

    // Writes bytes where the store keeps a file of its own ("profiles.json", ...).
    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(store_.directory());
        testsupport::writeFile(store_.directory() / name, bytes);
    }

private:
    testsupport::TemporaryFolder folder_;
    SpeakerProfileStore store_;
};

// Makes `name` ICU's default locale for the scope.
class DefaultLocaleScope {
public:
    explicit DefaultLocaleScope(const char* name) : previous_(icu::Locale::getDefault()) { set(icu::Locale(name)); }
    ~DefaultLocaleScope() { set(previous_); }
    DefaultLocaleScope(const DefaultLocaleScope&) = delete;
    DefaultLocaleScope& operator=(const DefaultLocaleScope&) = delete;

private:
    static void set(const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }

    icu::Locale previous_;
};

}  // namespace auren::PeopleStoreFixture
