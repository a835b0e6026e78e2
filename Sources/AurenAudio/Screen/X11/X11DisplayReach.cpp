#include "AurenAudio/Screen/X11/X11DisplayReach.hpp"

#include "AurenAudio/Screen/X11/X11Connection.hpp"

namespace auren::X11DisplayReach {

bool opens() { return X11Connection::open() != nullptr; }

}  // namespace auren::X11DisplayReach
