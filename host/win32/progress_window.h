// A long batch run on Windows: the search on a thread of its own, and after
// a moment a small window with what is being searched, a progress bar (on
// the taskbar button too) and the button that stops the run.
#pragma once

#include <functional>

#include "core/host.h"
#include "core/texts.h"
#include "search/search_progress.h"

namespace lodwen::win32 {

// The progress window's class name, for tools that look for it.
inline constexpr const char* kProgressClass = "LodwenProgress";

// Runs `search` off this thread, serving this thread's windows meanwhile;
// returns what it returns or throws, the progress window gone.
void RunSearchWithProgress(const Bytes& title, const Texts& texts, SearchProgress& progress,
                           const std::function<void()>& search);

}  // namespace lodwen::win32
