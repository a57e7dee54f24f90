#include "host/posix/file_saver.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <variant>
#include <vector>

#include "core/host.h"
#include "host/posix/descriptor.h"
#include "host/posix/posix_files.h"
#include "host/posix/retry.h"

namespace lodwen {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw Error(what + ": " + std::strerror(errno));
}

[[noreturn]] void Fail(const std::string& what, int error) {
  errno = error;
  Fail(what);
}

// As many links as the system itself follows.
constexpr int kMaxLinks = 40;

// Where the file lies once every link is followed: its directory,
// opened once, and its name there.
struct Place {
  Descriptor directory;
  std::string name;
};

// The user a save must run as: root met a link of this user's on the way.
struct RunAs {
  uid_t uid;
  gid_t gid;
};

// A user the system does not list belongs to no group, yet a process must
// have one. The group of the link or folder that user left will not do: a
// setgid folder hands its group to everything made in it, whoever makes it.
// Nor will the user's number taken as a group, which may well be someone
// else's real group. The overflow group (nogroup) is the one the system
// keeps for ids that stand for no one, so it is the group least likely to
// be given rights to anything.
constexpr gid_t kNoGroup = 65534;

// The user's own group, or nogroup for a user the system does not list.
gid_t GroupOf(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_gid;
  return kNoGroup;
}

// The components of `path` pushed so that the first one is taken next.
void PushComponents(std::vector<std::string>& pending, std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

std::string ReadLink(int link, const struct stat& info, const std::string& path) {
  for (std::size_t size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1;;
       size *= 2) {
    std::string text(size, '\0');
    // An empty name reads the link the descriptor itself stands for.
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0) Fail(path);
    if (static_cast<std::size_t>(length) < size) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
  }
}

Descriptor OpenRoot(const std::string& path) {
  Descriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) Fail(path);
  return root;
}

// Root making a folder or a file in someone else's folder (`sudo -E lodwen`
// saving into the user's home) leaves it to that folder's owner and group,
// as the user's own save would have: a root-owned ~/.config would lock the
// user and their other programs out of it. Only what root itself just made
// is given away. Where the system refuses (an owner a user namespace does
// not map), the save goes on as it did before.
void GiveToFolderOwner(int made, const struct stat& madeInfo, int folder) {
  if (::geteuid() != 0 || madeInfo.st_uid != 0) return;
  struct stat owner {};
  if (::fstat(folder, &owner) != 0) return;
  if (madeInfo.st_uid == owner.st_uid && madeInfo.st_gid == owner.st_gid) return;
  if (::fchownat(made, "", owner.st_uid, owner.st_gid, AT_EMPTY_PATH) != 0) {
    // Refused: it stays root's, as before (the fortified build wants the
    // result looked at; casting it away does not count).
  }
}

// Follows `path` to the file it finally names one component at a time, each
// opened relative to the directory before it and never by its name again,
// making missing directories on the way. Root meeting a link that another
// user owns stops there: the rest is that user's to follow.
std::variant<Place, RunAs> Resolve(const std::string& path) {
  const bool root = ::geteuid() == 0;
  std::vector<std::string> pending;
  PushComponents(pending, path);
  if (pending.empty()) Fail(path, EISDIR);
  Descriptor at = path.front() == '/' ? OpenRoot(path)
                                      : Descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at) Fail(path);
  bool madeNext = false;
  for (int steps = 0;;) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    const bool made = std::exchange(madeNext, false);
    Descriptor entry(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry) {
      if (errno != ENOENT) Fail(path);
      if (last) return Place{std::move(at), std::move(name)};
      if (++steps > kMaxLinks) Fail(path, ELOOP);  // made and removed again, over and over
      if (::mkdirat(at.get(), name.c_str(), 0777) == 0) {
        madeNext = true;
      } else if (errno != EEXIST) {
        Fail(path);
      }
      pending.push_back(std::move(name));
      continue;
    }
    struct stat info {};
    if (::fstat(entry.get(), &info) != 0) Fail(path);
    if (S_ISLNK(info.st_mode)) {
      if (++steps > kMaxLinks) Fail(path, ELOOP);
      if (root && info.st_uid != 0) return RunAs{info.st_uid, GroupOf(info.st_uid)};
      const std::string target = ReadLink(entry.get(), info, path);
      if (target.empty()) Fail(path, ENOENT);
      if (target.front() == '/') at = OpenRoot(path);
      PushComponents(pending, target);
      if (pending.empty()) Fail(path, EISDIR);  // a link to "/"
      continue;
    }
    if (last) return Place{std::move(at), std::move(name)};
    if (!S_ISDIR(info.st_mode)) Fail(path, ENOTDIR);
    if (made) GiveToFolderOwner(entry.get(), info, at.get());
    at = std::move(entry);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// While a save runs, a write past the file-size limit fails with EFBIG
// instead of killing the program halfway through the rewrite.
class SizeLimitSignalIgnored {
 public:
  SizeLimitSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    set_ = ::sigaction(SIGXFSZ, &ignore, &old_) == 0;
  }
  ~SizeLimitSignalIgnored() {
    if (set_) ::sigaction(SIGXFSZ, &old_, nullptr);
  }
  SizeLimitSignalIgnored(const SizeLimitSignalIgnored&) = delete;
  SizeLimitSignalIgnored& operator=(const SizeLimitSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
  bool set_ = false;
};

// Writes `bytes` over the existing file `name` in `dir` (`old` as it was
// seen), keeping its inode and so its owner, group and mode and other links.
// Not atomic, so every step leaves a text a settings reader takes whole: the
// old or the new, followed by nothing but blanks, which it skips. Room for a
// longer text is made first with blanks after the old text, and flushed, so
// that a full disk fails before any old byte changes and the overwrite never
// reaches past what is already there. The new text then goes over the old in
// one write, padded with blanks to the old length: the system cuts a write
// that a kill interrupts only between pages, so a text within one page is
// written whole or not at all. Only then is the file cut to size. A failure
// while the old bytes are overwritten puts them back, read beforehand.
void RewriteInPlace(const std::string& path, int dir, const std::string& name,
                    const struct stat& old, std::string_view bytes) {
  Descriptor file(
      ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) Fail(path);
  const int fd = file.get();
  struct stat info {};
  if (::fstat(fd, &info) != 0) Fail(path);
  if (!S_ISREG(info.st_mode)) Fail(path, EISDIR);
  if (!SameFile(info, old)) Fail(path, ESTALE);
  std::string before;
  if (!ReadAllAt(fd, before, 0)) Fail(path);
  const std::size_t oldSize = before.size();
  const auto restore = [&](bool overwritten) {
    const int saved = errno;
    // Nothing more can be done if these fail too.
    if (overwritten) static_cast<void>(WriteAllAt(fd, before, 0));
    if (::ftruncate(fd, static_cast<off_t>(oldSize)) != 0) {
    }
    if (::fsync(fd) != 0) {
    }
    errno = saved;
  };
  if (bytes.size() > oldSize &&
      (!WriteAllAt(fd, std::string(bytes.size() - oldSize, ' '), static_cast<off_t>(oldSize)) ||
       ::fsync(fd) != 0)) {
    restore(false);  // the old bytes are all still there
    Fail(path);
  }
  std::string text(bytes);
  text.resize(std::max(bytes.size(), oldSize), ' ');
  if (!WriteAllAt(fd, text, 0) || ::fsync(fd) != 0 ||
      (bytes.size() < oldSize &&
       (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0))) {
    restore(true);
    Fail(path);
  }
  if (!file.Close()) Fail(path);
}

// A name for a temporary file that nobody can guess in advance.
std::string RandomSuffix() {
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto mixed = static_cast<unsigned long long>(now.tv_nsec) ^
                       (static_cast<unsigned long long>(::getpid()) << 30);
    std::memcpy(random, &mixed, sizeof random);
  }
  std::string suffix;
  for (const unsigned char byte : random) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    suffix += hex;
  }
  return suffix;
}

// A new file beside `target` in `dir` that becomes it on Commit; until then
// it is removed again whichever way the save is left, errno kept for the
// error.
class TemporaryFile {
 public:
  TemporaryFile(int dir, const std::string& target, mode_t mode) : dir_(dir) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = target + "." + RandomSuffix();
      file_.Reset(
          ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (file_) {
        name_ = std::move(name);
        return;
      }
      if (errno != EEXIST) return;
    }
  }
  ~TemporaryFile() { Abandon(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool made() const { return static_cast<bool>(file_); }
  int fd() const { return file_.get(); }

  // Closed and renamed to `target`: over the file there when `replace`,
  // otherwise only while the name is still free. False (errno set) when that
  // fails, the temporary file then removed.
  bool Commit(const std::string& target, bool replace) {
    if (!file_.Close()) {
      Abandon();
      return false;
    }
    if (replace) {
      if (::renameat(dir_, name_.c_str(), dir_, target.c_str()) != 0) {
        Abandon();
        return false;
      }
    } else if (::renameat2(dir_, name_.c_str(), dir_, target.c_str(), RENAME_NOREPLACE) != 0) {
      // File systems without the no-replace rename: a second link refuses
      // an existing name just as well.
      if ((errno != EINVAL && errno != ENOSYS) ||
          ::linkat(dir_, name_.c_str(), dir_, target.c_str(), 0) != 0) {
        Abandon();
        return false;
      }
      Abandon();  // the target's name holds it now
      return true;
    }
    name_.clear();  // the target's name now
    return true;
  }

  // Closes and removes the file now, errno kept.
  void Abandon() {
    if (name_.empty()) return;
    const int saved = errno;
    file_.Reset();
    ::unlinkat(dir_, name_.c_str(), 0);
    name_.clear();
    errno = saved;
  }

 private:
  int dir_;
  std::string name_;
  Descriptor file_;
};

void SaveAs(const RunAs& user, const std::string& path, std::string_view bytes,
            const std::optional<ReadFileIdentity>& readFrom);

// Root rewriting a file in place in a directory that another user owns
// writes into an inode that user may have linked there: only that user's
// rights apply.
std::optional<RunAs> DirectoryOwnerToRunAs(int dir) {
  if (::geteuid() != 0) return std::nullopt;
  struct stat info {};
  if (::fstat(dir, &info) != 0 || info.st_uid == 0) return std::nullopt;
  return RunAs{info.st_uid, GroupOf(info.st_uid)};
}

void Save(const std::string& path, std::string_view bytes,
          const std::optional<ReadFileIdentity>& readFrom) {
  std::variant<Place, RunAs> resolved = Resolve(path);
  if (const RunAs* user = std::get_if<RunAs>(&resolved))
    return SaveAs(*user, path, bytes, readFrom);
  const Place& place = std::get<Place>(resolved);
  const int dir = place.directory.get();
  const char* name = place.name.c_str();

  struct stat old {};
  const bool exists = ::fstatat(dir, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) Fail(path);
  if (readFrom && (readFrom->exists != exists ||
                   (exists && (old.st_dev != readFrom->device || old.st_ino != readFrom->inode)))) {
    Fail(path, ESTALE);  // not the file the content was read from
  }
  if (exists && !S_ISREG(old.st_mode)) Fail(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  // A file nobody may write was made read-only on purpose; the Windows
  // profile functions refuse one too, and so does a user's own check.
  if (exists && ((old.st_mode & 0222) == 0 ||
                 (::geteuid() != 0 && ::faccessat(dir, name, W_OK, AT_EACCESS) != 0))) {
    Fail(path, EACCES);
  }
  const auto rewrite = [&] {
    if (const std::optional<RunAs> user = DirectoryOwnerToRunAs(dir))
      return SaveAs(*user, path, bytes, readFrom);
    RewriteInPlace(path, dir, place.name, old, bytes);
  };
  // Other hard links to the file must go on naming the saved content.
  if (exists && old.st_nlink > 1) return rewrite();

  const mode_t mode = old.st_mode & 07777;
  // A new file gets what the umask and the directory's default ACL allow,
  // applied by the system.
  TemporaryFile temporary(dir, place.name, exists ? 0600 : 0666);
  if (!temporary.made()) {
    // A directory we may not write (a portable copy under /opt): the file
    // itself may still be writable.
    if (exists && (errno == EACCES || errno == EPERM)) return rewrite();
    Fail(path);
  }
  const int fd = temporary.fd();
  if (!exists) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) Fail(path);
    GiveToFolderOwner(fd, made, dir);
  }
  if (!WriteAll(fd, bytes) || (exists && ::fchmod(fd, mode) != 0)) Fail(path);
  // The new file is ours; the old one may belong to someone else (root
  // saving a user's file, a group-shared file). Where we cannot give it the
  // old owner and group, only writing the old file itself keeps them.
  if (exists) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) Fail(path);
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        (::fchown(fd, old.st_uid, old.st_gid) != 0 || ::fchmod(fd, mode) != 0)) {
      temporary.Abandon();
      return rewrite();
    }
  }
  if (::fsync(fd) != 0) Fail(path);
  if (exists) {
    struct stat now {};
    if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0) Fail(path);
    if (!SameFile(now, old)) Fail(path, ESTALE);
  }
  if (!temporary.Commit(place.name, exists)) {
    // A file that is a mount point of its own (a settings file bind-mounted
    // into a container) cannot be replaced, only written.
    if (exists && errno == EBUSY) return rewrite();
    Fail(path);
  }
  // Make the rename itself durable.
  if (const Descriptor sync(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); sync) {
    ::fsync(sync.get());
  }
}

// Saves in a short-lived child process that has become `user` for good (no
// way back to root): the system then lets the save go exactly as far as that
// user could, and a user may signal a process of its own identity, so that
// only the child is theirs to kill, never the program. The child reports a
// failure's message through a pipe; a child that ends without one (killed)
// fails the save all the same.
void SaveAs(const RunAs& user, const std::string& path, std::string_view bytes,
            const std::optional<ReadFileIdentity>& readFrom) {
  std::optional<Pipe> report = MakePipe();
  if (!report) Fail(path);
  const pid_t child = ::fork();
  if (child < 0) Fail(path);
  if (child == 0) {
    report->read.Reset();
    std::string failure;
    try {
      // Groups first: once the user is no longer root, they cannot be changed.
      if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
          ::setresuid(user.uid, user.uid, user.uid) != 0) {
        Fail(path);
      }
      Save(path, bytes, readFrom);
      ::_exit(0);
    } catch (const Error& error) {
      failure = error.what();
    } catch (...) {
    }
    static_cast<void>(WriteAll(report->write.get(), failure));
    ::_exit(1);
  }
  report->write.Reset();
  std::string failure;
  // What the child managed to say is all there is to report.
  static_cast<void>(ReadAll(report->read.get(), failure));
  int status = 0;
  if (RetryOnEintr([&] { return ::waitpid(child, &status, 0); }) != child) Fail(path);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (!failure.empty()) throw Error(failure);
  Fail(path, EINTR);
}

}  // namespace

std::string ReadForSave(const std::string& path, ReadFileIdentity& identity) {
  identity = {};
  const Descriptor file = OpenRegularFile(path);
  // Only a file that does not exist yet may start out empty; anything else
  // that cannot be read must not be overwritten with a fresh file.
  if (!file) {
    struct stat info {};
    // Through links: a link whose file is still to be made starts empty too.
    if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) Fail(path);
    return {};
  }
  struct stat info {};
  std::string bytes;
  if (::fstat(file.get(), &info) != 0 || !ReadAllAt(file.get(), bytes, 0)) Fail(path);
  identity = {true, info.st_dev, info.st_ino};
  return bytes;
}

void SaveFileWhole(const std::string& path, std::string_view bytes,
                   const std::optional<ReadFileIdentity>& readFrom) {
  const SizeLimitSignalIgnored sizeLimit;
  Save(path, bytes, readFrom);
}

}  // namespace lodwen
