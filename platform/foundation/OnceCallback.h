#pragma once
// A completion that must run exactly once: move-only, emptied by its call. In the checking build
// (ZELVO_DCHECK_QUEUES, the sanitizer build every test runs in) a second call, or destroying or
// overwriting one that holds a callable it never ran, stops the process with a message naming
// the callback; elsewhere a second call does nothing and a drop is silent. An empty one (made from
// nothing or nullptr: "no completion") may be called, which does nothing, and dropped.
//
// Hops between queues take a copyable block: `intoBlock(args...)` binds the arguments and hands
// back a std::function whose one run calls the callback; the checks still hold for that block.

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace platform {

// Reports a broken once-contract in the checking build; nothing elsewhere.
void onceCallbackFault(const char* what, const char* name);

template <class Signature>
class OnceCallback;

template <class... Args>
class OnceCallback<void(Args...)> {
 public:
  OnceCallback() = default;
  OnceCallback(std::nullptr_t) {}  // NOLINT: no completion, as a null block is
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, OnceCallback> && std::is_invocable_v<F&, Args...>)
  OnceCallback(F f, const char* name = "completion")  // NOLINT: a block converts implicitly
      : function_(std::move(f)), name_(name) {
    armed_ = static_cast<bool>(function_);
  }
  OnceCallback(OnceCallback&& other) noexcept
      : function_(std::move(other.function_)), name_(other.name_), armed_(std::exchange(other.armed_, false)),
        ran_(other.ran_) {
    other.function_ = nullptr;
  }
  OnceCallback& operator=(OnceCallback&& other) noexcept {
    if (this != &other) {
      checkNotDropped();
      function_ = std::exchange(other.function_, nullptr);
      name_ = other.name_;
      armed_ = std::exchange(other.armed_, false);
      ran_ = other.ran_;
    }
    return *this;
  }
  OnceCallback(const OnceCallback&) = delete;
  OnceCallback& operator=(const OnceCallback&) = delete;
  ~OnceCallback() { checkNotDropped(); }

  // Whether there is a callable still to run.
  explicit operator bool() const { return armed_; }

  void operator()(Args... args) {
    if (!armed_) {
      if (ran_) onceCallbackFault("called a second time", name_);
      return;
    }
    armed_ = false;
    ran_ = true;
    // Emptied before the call: a callable that ends up calling this again finds it spent.
    auto function = std::exchange(function_, nullptr);
    function(std::forward<Args>(args)...);
  }

  // A copyable block that runs this callback with `args`, for a queue; empty when this is.
  std::function<void()> intoBlock(Args... args) && {
    if (!armed_) return nullptr;
    auto state = std::make_shared<std::pair<OnceCallback, std::tuple<std::decay_t<Args>...>>>(
        std::move(*this), std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...));
    return [state] { std::apply(state->first, std::move(state->second)); };
  }

 private:
  void checkNotDropped() const {
    if (armed_) onceCallbackFault("destroyed without having run", name_);
  }

  std::function<void(Args...)> function_;
  const char* name_ = "completion";
  bool armed_ = false;
  bool ran_ = false;
};

}  // namespace platform
