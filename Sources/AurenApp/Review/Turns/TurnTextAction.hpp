#pragma once

#include <QString>

#include <functional>

namespace auren {

// One accessibility action of a turn's text: its title and what it does;
// `perform` answers whether it did it (false once its view is gone or when
// the callback it needs is unset).
struct TurnTextAction {
    QString title;
    std::function<bool()> perform;
};

}  // namespace auren
