#include "search/progress_policy.h"

#include <string>

namespace lodwen {

Bytes FilesDoneText(const Texts& texts, std::size_t done, std::size_t total) {
  return WithArgument(texts.filesDone, std::to_string(done) + " / " + std::to_string(total));
}

}  // namespace lodwen
