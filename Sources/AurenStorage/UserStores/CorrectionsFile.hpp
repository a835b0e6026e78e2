#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "AurenCore/Base/ErasedCall.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenStorage/Files/FileLock.hpp"

// The user's corrections on disk: corrections.json in the support folder,
// changed only under its lock file corrections.json.lock. The file has no
// schema version and no size cap; a missing file is the empty list.
namespace auren::CorrectionsFile {

// The support folder + "corrections.json".
std::filesystem::path defaultURL();

// The list in the file at `url`; the empty list when there is no file.
// Reading takes no lock: writers replace the file whole. A file that does not
// decode is "<name> is damaged or was not written by Murmel (<where>).".
CorrectionList load(const std::filesystem::path& url, const SystemEnv& env);

// Replaces the file at `url` with `list`, creating its folder when missing
// (but never a missing session folder).
void save(const CorrectionList& list, const std::filesystem::path& url, const SystemEnv& env);

template <class Result>
struct Updated {
    CorrectionList list;  // the list after the body
    Result result;
};

template <>
struct Updated<void> {
    CorrectionList list;
};

// Under the lock of `url`: loads the list (a failed load ends the update
// before `body` runs), lets `body` change a copy and saves it when it
// differs. Returns the list after the body and the body's result. The file
// and lock steps are those of `env`.
void updateLocked(const std::filesystem::path& url, const std::function<void(CorrectionList&)>& body,
                  CorrectionList& after, const SystemEnv& env);

template <class Body>
auto update(const std::filesystem::path& url, Body&& body, const SystemEnv& env)
    -> Updated<std::invoke_result_t<Body&, CorrectionList&>> {
    using Result = std::invoke_result_t<Body&, CorrectionList&>;
    CorrectionList after;
    const auto run = [&](const auto& erased) { updateLocked(url, erased, after, env); };
    if constexpr (std::is_void_v<Result>) {
        callErased<CorrectionList>(run, body);
        return {std::move(after)};
    } else {
        Result result = callErased<CorrectionList>(run, body);
        return {std::move(after), std::move(result)};
    }
}

}  // namespace auren::CorrectionsFile
