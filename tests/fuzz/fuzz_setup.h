// What the fuzz targets take from their input, or share, in the same way:
// the settings' flags, one bit each, walked from the settings' rows so that a
// new setting is fuzzed without a target naming it; and one converter.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "host/posix/iconv_converter.h"
#include "settings/search_settings.h"

namespace lodwen::fuzz {

// The input's next byte: its low bits, one for each setting's flag in the
// rows' order, set `settings`; the bits left over come back shifted down,
// for the target's own choices.
inline unsigned ConsumeFlags(FuzzedDataProvider& input, SearchSettings& settings) {
  unsigned bits = input.ConsumeIntegral<std::uint8_t>();
  for (const FlagSetting& flag : kFlagSettings) {
    settings.*flag.member = (bits & 1) != 0;
    bits >>= 1;
  }
  return bits;
}

// Made once: opening the system's conversions for every input would cost
// more than the checks.
inline TextConverter& Converter() {
  static IconvConverter converter;
  return converter;
}

}  // namespace lodwen::fuzz
