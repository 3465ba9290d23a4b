#!/usr/bin/env python3
"""How to make a freshly unpacked game durable before its version is
recorded, measured on the disk under a folder: the choice the walk makes.

Files are written as the walk writes them (one after another, from one
thread), into a new folder below --work, while a file of --dirty MiB that
stands for the download lies unwritten in the page cache, as
"updatedata.zip" does when the install begins. Then one of:

- syncfs: one syncfs of the file system at the end (the walk before);
- early + syncfs: a second thread starts each file's write-back
  (sync_file_range with SYNC_FILE_RANGE_WRITE) once it is complete, and
  the download's was started as it arrived; one syncfs at the end;
- early from 64 KiB + syncfs: the same for files of 64 KiB and more only
  (the walk now);
- fdatasync: a second thread fdatasyncs the files as they complete, taking
  all that wait at each turn, and the folder is fsynced at the end.

Timed from the first file to durability; medians of --runs rotated rounds.
Run as root only to drop nothing: no privileges are needed.

    python3 bench/sync_alternatives.py [--work DIR] [--runs 5]
"""
import argparse
import ctypes
import os
import shutil
import statistics
import tempfile
import threading
import time

SYNC_FILE_RANGE_WRITE = 2
_libc = ctypes.CDLL(None, use_errno=True)
_libc.sync_file_range.argtypes = [ctypes.c_int, ctypes.c_int64, ctypes.c_int64, ctypes.c_uint]


def start_write_back(fd):
    _libc.sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE)


class Behind(threading.Thread):
    """The second thread: takes the descriptors handed to it, all that wait
    at each turn, does `each` to every one and closes it."""

    def __init__(self, each):
        super().__init__()
        self.each = each
        self.waiting = []
        self.cond = threading.Condition()
        self.done = False

    def hand(self, fd):
        with self.cond:
            self.waiting.append(fd)
            self.cond.notify()

    def run(self):
        while True:
            with self.cond:
                while not self.waiting and not self.done:
                    self.cond.wait()
                batch, self.waiting = self.waiting, []
                if not batch and self.done:
                    return
            for fd in batch:
                self.each(fd)
                os.close(fd)

    def finish(self):
        with self.cond:
            self.done = True
            self.cond.notify()
        self.join()


def download(folder, mib, early):
    """The archive as the launcher leaves it: written, and with `early` its
    write-back started every MiB as it arrived."""
    fd = os.open(os.path.join(folder, "updatedata.zip"), os.O_WRONLY | os.O_CREAT, 0o644)
    block = os.urandom(1 << 20)
    for _ in range(mib):
        os.write(fd, block)
        if early:
            start_write_back(fd)
    os.close(fd)


def unpack(folder, sizes, method):
    data = os.urandom(max(sizes))
    behind = None
    if method.startswith("early"):
        behind = Behind(start_write_back)
    elif method == "fdatasync":
        behind = Behind(os.fdatasync)
    if behind:
        behind.start()
    started = time.monotonic()
    for n, size in enumerate(sizes):
        sub = os.path.join(folder, "d%02d" % (n // 1000))
        if n % 1000 == 0:
            os.mkdir(sub)
        fd = os.open(os.path.join(sub, "f%05d" % n), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(fd, data[:size])
        if behind and (size >= EARLY_FROM or method == "early + syncfs"):
            behind.hand(os.dup(fd))
        os.close(fd)
    if behind:
        behind.finish()
    if method == "fdatasync":
        for name in [folder] + [os.path.join(folder, d) for d in os.listdir(folder)]:
            if os.path.isdir(name):
                fd = os.open(name, os.O_RDONLY | os.O_DIRECTORY)
                os.fsync(fd)
                os.close(fd)
    else:
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        _libc.syncfs(fd)
        os.close(fd)
    return time.monotonic() - started


METHODS = ("syncfs", "early + syncfs", "early from 64 KiB + syncfs", "fdatasync")
EARLY_FROM = 64 << 10
SETS = [("1,000 files of 64-448 KiB", lambda: [64 * 1024 + (n * 7919) % (384 * 1024) for n in range(1000)], 130),
        ("20,000 files of 1-8 KiB", lambda: [1024 + (n * 7919) % (7 * 1024) for n in range(20000)], 48),
        ("one 256 MiB file", lambda: [256 << 20], 256)]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--work", help="scratch folder on the disk to measure (default: the temporary folder)")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tarnholt-sync-", dir=args.work)
    rows = []
    try:
        for number, (label, sizes, mib) in enumerate(SETS):
            samples = {m: [] for m in METHODS}
            for r in range(args.runs):
                k = r % len(METHODS)
                for method in METHODS[k:] + METHODS[:k]:
                    folder = os.path.join(work, "s%d-r%d-%d" % (number, r, METHODS.index(method)))
                    os.mkdir(folder)
                    os.sync()
                    download(folder, mib, method.startswith("early"))
                    samples[method].append(unpack(folder, sizes(), method))
                    print("%s, %s: %.3f" % (label, method, samples[method][-1]), flush=True)
                    # Deleted only after the rounds: see Trash in update_bench.py.
            for method in METHODS:
                rows.append((label, method, statistics.median(samples[method]), min(samples[method])))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("\n| files | made durable by | median s | min s |\n|---|---|---|---|")
    for label, method, med, low in rows:
        print("| %s | %s | %.3f | %.3f |" % (label, method, med, low))


if __name__ == "__main__":
    main()
