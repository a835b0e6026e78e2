#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace auren {

// The registry of the sessions that operations of the app hold, each under
// a use label that the meeting list shows ("Waiting to move to the Trash…").
// The meeting controller keeps it; everything that must not touch a session
// another operation holds asks it. Used on the main thread only.
class MeetingUseRegistry {
public:
    virtual ~MeetingUseRegistry() = default;

    // Records `use` for every listed id that has no use yet and returns
    // exactly those ids; an id already in use keeps its use and is left out.
    virtual std::set<std::string> beginUsing(const std::vector<std::string>& ids, const std::string& use) = 0;

    // Removes the id's use; nothing happens when it has none.
    virtual void endUsing(const std::string& id) = 0;

    // The label of the id's current use; nothing when it is free.
    virtual std::optional<std::string> use(const std::string& of) const = 0;
};

}  // namespace auren
