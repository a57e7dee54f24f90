// System calls that a signal may interrupt before they have done anything:
// they fail with EINTR and are simply made again.
#pragma once

#include <cerrno>

namespace lodwen {

// Calls `call` until it does not fail with EINTR, and returns what it
// returned last. `call` follows the system-call rule: a negative result is a
// failure, its reason in errno (left as the call set it).
template <typename Call>
auto RetryOnEintr(Call&& call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace lodwen
