// Large blocks in their own mappings, in huge pages where the system grants
// them: a report of a hundred megabytes then costs a few dozen page faults
// instead of tens of thousands, each of which is dear on a virtual machine.
#pragma once

#include <cstddef>

#include "core/byte_buffer.h"

namespace lodwen {

// Makes every ByteBuffer that grows large from now on keep its block in
// mappings of its own (idempotent; call before any thread starts).
void UseHugePageBlocks();

// Whether [bytes, bytes + size) lies in one block held now by those
// mappings. Such bytes live in pages that no one else is ever handed: once
// released, their range is unmapped, never reused by the heap, so a pipe may
// keep referring to the pages after their owner lets them go.
bool InHugePageBlock(const void* bytes, std::size_t size);

}  // namespace lodwen
