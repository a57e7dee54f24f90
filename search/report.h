#pragma once

#include <string_view>
#include <vector>

#include "core/host.h"
#include "settings/search_settings.h"

namespace lodwen {

// Searches every argument's file and returns the whole report, or throws the
// file-open error (and returns nothing) at the first file that cannot be read.
// When case is ignored, `held`'s key is replaced by its folded form once a
// file has been read, and stays so even when a later file fails.
Bytes BuildReport(SearchSettings& held, const std::vector<Bytes>& arguments, FileSystem& files,
                  std::string_view header);

}  // namespace lodwen
