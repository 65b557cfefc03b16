#pragma once

#include <type_traits>
#include <utility>

namespace vyn {

template <typename Signature>
class FunctionRef;

/// A reference to a callable, for a parameter that is called during the call it is passed to and never kept: unlike a
/// std::function it neither copies the callable nor allocates. The callable must outlive every call through it.
template <typename Result, typename... Arguments>
class FunctionRef<Result(Arguments...)> {
public:
    template <typename Callable,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, FunctionRef> &&
                                          std::is_invocable_r_v<Result, const Callable&, Arguments...>>>
    // NOLINTNEXTLINE(google-explicit-constructor): passed as a lambda, as a std::function would be
    FunctionRef(const Callable& callable) noexcept
        : callable_(&callable), call_([](const void* target, Arguments... arguments) -> Result {
              return (*static_cast<const Callable*>(target))(std::forward<Arguments>(arguments)...);
          }) {}

    Result operator()(Arguments... arguments) const { return call_(callable_, std::forward<Arguments>(arguments)...); }

private:
    const void* callable_;
    Result (*call_)(const void*, Arguments...);
};

}  // namespace vyn
