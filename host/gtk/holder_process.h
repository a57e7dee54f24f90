// The process side shared by the clipboard holders (X11 and Wayland): how a
// holder takes the report from lodwen and leaves its session.
//
// lodwen starts a holder with the display's name as its only argument, the
// report's bytes on standard input and a status pipe on standard output. The
// holder reads the bytes to the end, detaches, takes the clipboard, writes
// "1" on the status pipe once it serves the report (nothing at all when it
// cannot), and serves it until another program copies something.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "core/byte_buffer.h"

namespace lodwen::holder {

// Signals and inherited descriptors a holder must not keep: a hang-up of
// lodwen's terminal must not end it, and a descriptor inherited by mistake
// must not keep a pipe of the caller's open.
void PrepareProcess();

// All of standard input; ends the process when it cannot be read.
ByteBuffer ReadAll(int fd);

// Leaves the caller's process group and session, so that neither its
// terminal nor a shell waiting on its output ($(lodwen ...)) waits for us.
// Only the detached copy returns; the first process ends at once, and lodwen
// reaps it.
void Detach();

// Tells lodwen that the clipboard is ours ("1" on the status pipe), then puts
// every standard stream on /dev/null. False when the answer could not be
// written (lodwen gave up waiting).
bool Confirm();

// How long a transfer may go without its reader taking anything before the
// holder gives it up. Generous: a busy reader is slow, not gone (GTK waits
// 35 seconds), and one that gave up without telling must not keep the
// holder alive for ever once another program has copied.
inline constexpr std::chrono::seconds kTransferStall{30};

// The UTF-8 text in Latin-1, the encoding of X11's STRING target; nothing
// when a character has no Latin-1 form (or the bytes are not UTF-8).
std::optional<ByteBuffer> Latin1Form(std::string_view utf8);

// The bytes to serve as STRING: the report itself where it is ASCII (its own
// Latin-1 form, which a second copy would only waste), else its Latin-1 form
// moved into `latin1`; null where it has none. Both must outlive the answer.
const ByteBuffer* StringBytes(const ByteBuffer& utf8, ByteBuffer& latin1);

}  // namespace lodwen::holder
