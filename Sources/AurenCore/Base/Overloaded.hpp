#pragma once

namespace auren {

// A visitor made of lambdas, one per alternative of a std::variant:
//   std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, value);
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace auren
