#pragma once

namespace auren {

// Whether this process can send synthetic key events to other windows: an
// X11 display that opens and offers the XTEST extension. Asks nobody.
namespace SyntheticInputPermission {

bool granted();

}  // namespace SyntheticInputPermission

}  // namespace auren
