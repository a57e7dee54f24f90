// How every desktop shows a long batch run, decided once: when the progress
// window comes, how often it shows the run anew, how long a stopped run may
// take to end, and the line that counts the files.
#pragma once

#include <cstddef>

#include "core/host.h"
#include "core/texts.h"

namespace lodwen {

// A run still searching after this long shows its progress window.
inline constexpr unsigned kProgressShowAfterMs = 700;
// The window shows the run anew this often.
inline constexpr unsigned kProgressUpdateMs = 100;
// A stopped search ends at its next read; one still running this long after
// the stop is stuck in the system (a read from a pipe that never comes), and
// the program ends without it.
inline constexpr unsigned kProgressStopGraceMs = 2000;

// The window's count line, "n / m" in the files-done text, in the encoding
// of `texts` (the host's).
Bytes FilesDoneText(const Texts& texts, std::size_t done, std::size_t total);

}  // namespace lodwen
