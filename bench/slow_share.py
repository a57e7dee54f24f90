#!/usr/bin/python3
"""A read-only view of a folder that answers like a file server far away.

    slow_share.py SOURCE MOUNTPOINT LATENCY_MS

Every lookup (getattr), open and read waits LATENCY_MS before it answers;
the kernel keeps no entry, attribute or page cache (entry_timeout=0,
attr_timeout=0, direct_io), so every run goes over the "wire" again.
Requests are served on many threads at once, as a server answers many
requests in flight. Runs in the foreground until unmounted.
"""

import errno
import os
import sys
import time

import fusepy


class SlowShare(fusepy.Operations):
    def __init__(self, source, latency):
        self.source = source
        self.latency = latency

    def _path(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def _wait(self):
        time.sleep(self.latency)

    def getattr(self, path, fh=None):
        self._wait()
        try:
            st = os.lstat(self._path(path))
        except OSError as error:
            raise fusepy.FuseOSError(error.errno)
        keys = ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink",
                "st_size", "st_uid")
        return {key: getattr(st, key) for key in keys}

    def readdir(self, path, fh):
        self._wait()
        return [".", ".."] + os.listdir(self._path(path))

    def open(self, path, flags):
        self._wait()
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise fusepy.FuseOSError(errno.EROFS)
        try:
            return os.open(self._path(path), os.O_RDONLY)
        except OSError as error:
            raise fusepy.FuseOSError(error.errno)

    def read(self, path, size, offset, fh):
        self._wait()
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0


def main():
    source, mountpoint, latency_ms = sys.argv[1], sys.argv[2], float(sys.argv[3])
    fusepy.FUSE(SlowShare(source, latency_ms / 1000.0), mountpoint, foreground=True,
                ro=True, nothreads=False, direct_io=True, entry_timeout=0,
                attr_timeout=0, negative_timeout=0, max_read=131072)


if __name__ == "__main__":
    main()
