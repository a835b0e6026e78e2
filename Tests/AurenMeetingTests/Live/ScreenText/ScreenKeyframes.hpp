#pragma once

// Stored screen keyframes of a session, as a capture leaves them for text
// recognition after the meeting.

#include <filesystem>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren::testsupport {

// Stores in `session` a screen context with one keyframe per entry of
// `images`, two seconds apart and none with lines yet, each with that JPEG
// as its image unless the entry is empty, still named by a capture; the
// keyframes' ids in order.
inline std::vector<std::string> storeScreenKeyframes(const std::filesystem::path& session,
                                                     const std::string& sessionID,
                                                     const std::vector<std::string>& images) {
    ScreenContextRecord record{sessionID};
    record.captureID = "CAPTURE";
    std::filesystem::create_directories(ScreenContextStore::directory(session));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string keyframe = newUUIDString();
        record.frames.push_back(ScreenKeyframe{keyframe, static_cast<double>(i) * 2, static_cast<double>(i) * 2 + 1});
        if (!images[i].empty()) writeFile(ScreenContextStore::image(keyframe, session), images[i]);
    }
    ScreenContextStore::write(record, session, testsupport::testEnv());
    std::vector<std::string> ids;
    for (const auto& frame : record.frames) ids.push_back(frame.id);
    return ids;
}

}  // namespace auren::testsupport
