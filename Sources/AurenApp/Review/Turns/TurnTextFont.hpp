#pragma once

#include <QFont>

namespace auren::TurnTextFont {

// The font of all turn text, its measurement and the word field: the
// application's font at 13 pixels, made on first use (main thread only).
const QFont& shared();

}  // namespace auren::TurnTextFont
