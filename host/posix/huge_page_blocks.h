// Large blocks in their own mappings, in huge pages where the system grants
// them: a report of a hundred megabytes then costs a few dozen page faults
// instead of tens of thousands, each of which is dear on a virtual machine.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/byte_buffer.h"

namespace lodwen {

// Makes every ByteBuffer that grows large from now on keep its block in
// mappings of its own (idempotent; call before any thread starts).
void UseHugePageBlocks();

// Whether [bytes, bytes + size) lies in one block held now by those
// mappings.
bool InHugePageBlock(const void* bytes, std::size_t size);

// Hands `bytes` to the pipe `fd` by reference to their pages instead of
// copying them into it: the reader then copies each byte once, from the
// bytes themselves. The pipe reads the pages when its reader gets to them,
// perhaps after this program has ended, so only bytes that nothing writes
// to again may be handed over: the caller's promise for as long as it holds
// them, and the blocks' own once it lets them go, as a released block's
// range is unmapped, never reused by the heap. Bytes outside such a block
// are not handed over. Returns how many were; the caller writes the rest,
// which covers every refusal (not a pipe, an old kernel, a closed reader).
std::size_t HandPagesToPipe(int fd, std::string_view bytes);

}  // namespace lodwen
