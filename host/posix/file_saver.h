// Saving a whole file so that a crash, a full disk or a file swapped in
// meanwhile never leaves it half-written or overwrites the wrong one. The
// bytes are opaque here: whatever they mean is the caller's business.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace lodwen {

// What a save was prepared from: the file read, by device and inode, or
// that there was no file yet. The save refuses to replace anything else, so
// a file swapped in meanwhile is never overwritten with the old one's content.
struct ReadFileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// Saves `bytes` as the whole content of the file `path`, flushed to disk;
// missing directories are made. A symbolic link stays a link: the file it
// finally names is written. The directory that file lies in is opened once
// and everything after happens relative to it, so a directory or link
// swapped meanwhile cannot redirect the save. Run as root, a link owned by
// another user is followed only with that user's rights: the save then runs
// as that user, and fails where that user could not write.
//
// Wherever the directory allows it, the file is replaced atomically (a
// temporary file beside it, renamed over it) and keeps its owner, group and
// mode. Where it does not (a writable file in a directory we may not write,
// an owner we cannot give a new file, a file with other hard links, a mount
// point), the file is rewritten in place: room for a longer text made first
// with blanks after the old text, then the new bytes written over the old in
// one write, padded with blanks to the old length (which a settings reader
// skips) until the file is cut to size, the old bytes put back if that
// fails. Killed at any step it holds the old or the new bytes followed by
// nothing but blanks, except inside that one write of more than a page. A
// file nobody may write (mode 0444) is refused, as the Windows profile
// functions refuse a read-only file. When `readFrom` is given, the file
// replaced must be the one it names. Throws Error, naming `path`, and leaves
// the old content as it was on any failure.
void SaveFileWhole(const std::string& path, std::string_view bytes,
                   const std::optional<ReadFileIdentity>& readFrom = std::nullopt);

// Reads the whole of the file `path` for a save, and which file it was;
// empty content when there is no file yet. Throws Error for anything else
// that cannot be read (a directory, a device, no permission).
std::string ReadForSave(const std::string& path, ReadFileIdentity& identity);

}  // namespace lodwen
