#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace auren {

// A store keeps its locking and file work out of its headers by taking the
// caller's body as a std::function. These helpers give such a function a
// body of any result type and hand the result back:
//
//   template <class Body>
//   auto update(Body&& body) {
//       return callErased<List>([&](const auto& erased) { updateLocked(erased); }, body);
//   }
//
// `runner` receives a callable taking `Args&...`, which it calls at most once;
// the body's result (nothing for a void body) is returned when it did.

template <class T>
using VoidAsMonostate = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class... Args, class Runner, class Body>
auto callErased(Runner&& runner, Body&& body) -> std::invoke_result_t<Body&, Args&...> {
    using Result = std::invoke_result_t<Body&, Args&...>;
    if constexpr (std::is_void_v<Result>) {
        runner([&](Args&... args) { body(args...); });
    } else {
        std::optional<Result> result;
        runner([&](Args&... args) { result.emplace(body(args...)); });
        return std::move(*result);
    }
}

// As callErased, with std::monostate standing for the result of a void body.
template <class... Args, class Runner, class Body>
auto callErasedValue(Runner&& runner, Body&& body) -> VoidAsMonostate<std::invoke_result_t<Body&, Args&...>> {
    using Result = std::invoke_result_t<Body&, Args&...>;
    return callErased<Args...>(std::forward<Runner>(runner),
                               [&](Args&... args) -> VoidAsMonostate<Result> {
                                   if constexpr (std::is_void_v<Result>) {
                                       body(args...);
                                       return {};
                                   } else {
                                       return body(args...);
                                   }
                               });
}

}  // namespace auren
