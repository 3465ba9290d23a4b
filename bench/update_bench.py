#!/usr/bin/env python3
"""Install and download speed of the launcher beside the usual tools.

Six archives: (a) about 256 MiB in about 1,000 files, half random and half
text; (b) 20,000 files of 1 to 8 KiB; (c) one 1 GiB file, half random and
half text; (d) one stored (uncompressed) file of 256 MiB and (e) one of
1 GiB, as game assets that are compressed already usually are; (g) about
256 MiB in about 1,000 files of 64-448 KiB, half stored random bytes and
half deflated text. For each archive:

- install: bsdtar -xf, Info-ZIP unzip, Python's zipfile, ditto -xk (what the
  macOS launcher runs) and the other target's walk through Zarvel
  (walk_driver: the launcher's real install step, nothing else), each into
  an empty folder;
- download: curl, wget and the macOS launcher fetching the archive from the
  launcher's content server on loopback, once as a web server sends a file
  (sendfile) and once in 256 KiB chunks from a Python loop. The server signs
  each archive's statement with the repository's test key, as the tests'
  server does; the launcher hashes the archive as it arrives;
- whole update: both launchers as a player runs them, the download from the
  content server followed by the install, beside bsdtar -xf and bsdtar -xf
  followed by sync -f on the archive as it lies on disk. The install is timed
  from the first new item in the game folder to the launcher's exit; for the
  macOS launcher also the span of ditto within it, from the same start to
  ditto's exit. The archive the launcher has just downloaded is still in the
  page cache, unwritten, when its install begins, as it is for a player.

Each unpacker is timed over its whole process, from its start to its exit.
Each download is timed over the same span for all three: from the moment the
server logs the archive's request to the moment the whole archive is in the
client's file (the launcher goes on to install, and waits 500 ms before it
asks, so its whole process is no measure of its download). One warm-up run
each, then --runs rounds, each round in a rotated order; the tables give
median and minimum, and each ratio compares medians of this run only.

(f) The walk clearing an old folder: a folder entry over a flat folder of
4,000 and of 32,000 old files, which the walk deletes before it makes the
folder anew. Each round fills the folder again (not timed) and times the
walk alone; the two are compared with each other, no warm-up.

Peak memory is the launcher process's own VmHWM from /proc/PID/status,
sampled until it exits: ditto, its child, is not counted. The unpackers'
peaks in the install rows are their own, sampled the same way.

--before BUILD adds a second built tree (ditto, walk and both launchers) to
the install and whole-update rounds, so two trees are compared in one run,
round by round, on the same archives.

Runs inside a network namespace of its own (as root), so the launcher's fixed
ports meet nobody else's. Needs bsdtar, unzip, curl, wget and a built tree.
"""
import argparse
import ctypes
import fcntl
import os
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER = os.path.join(ROOT, "tests", "support", "content_server.py")
GAME = "com.example.tarnholtvexmor"
MIB = 1 << 20
PORTS = (18080, 18081)

# The walk makes the new game durable before it records it (one syncfs);
# "bsdtar+sync" is bsdtar followed by the same, the fair measure for it.
PEERS = ("bsdtar", "bsdtar+sync", "unzip", "zipfile")
UPDATE_PEERS = ("bsdtar", "bsdtar+sync")
DOWNLOADERS = ("curl", "wget", "launcher")
# The stored archives are bytes like any other to a downloader; (e) is the
# 1 GiB archive file.
DOWNLOADED = "abce"
# The launcher hashes the archive as it arrives (SHA-256, checked against its
# signed statement): its download within this of curl's time.
DOWNLOAD_GOAL = 1.0
# (f): clearing the larger folder takes under CLEAR_SECONDS and at most
# CLEAR_GROWTH times the smaller one.
CLEAR_SIZES = (4000, 32000)
CLEAR_SECONDS = 5.0
CLEAR_GROWTH = 12.0
# The content server sends an archive the way a web server does (sendfile),
# and chunk by chunk from its own buffer, a Python loop that can itself limit
# a client on loopback.
SERVERS = [("sendfile", ["--sendfile"]), ("write loop", [])]
# Whole update: ditto within the macOS launcher's install against bsdtar, the
# other launcher's install against bsdtar and a sync; the launchers' own
# peak memory and ditto's.
UPDATE_DITTO_GOAL = 0.9
UPDATE_WALK_GOAL = 1.0
LAUNCHER_MEMORY_GOAL = 8.0
DITTO_MEMORY_GOAL = 16.0
# What the game folder holds before the install begins.
BEFORE_INSTALL = ("updatedata.zip", ".tarnholt-update.lock")


def enter_private_network():
    """Re-runs this script in a network namespace with only a loopback."""
    if os.environ.get("TARNHOLT_BENCH_NETNS") or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    env = dict(os.environ, TARNHOLT_BENCH_NETNS="1")
    script = "ip link set lo up && exec \"$0\" \"$@\""
    os.execvpe("unshare", ["unshare", "-n", "sh", "-c", script, sys.executable] + sys.argv, env)


# --- archives ---------------------------------------------------------------

def entry(name):
    info = zipfile.ZipInfo(name, (2026, 12, 1, 0, 0, 0))
    info.create_system = 3
    info.external_attr = 0o100644 << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def text_block(size, seed):
    line = ("level %d: the road to Tarnholt goes on and on\n" % seed).encode()
    return (line * (size // len(line) + 1))[:size]


def make_mixed(path, rng):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        n = total = 0
        while total < 256 * MIB:
            size = rng.randint(16 << 10, 496 << 10)
            data = os.urandom(size) if n % 2 == 0 else text_block(size, n)
            z.writestr(entry("Game/data/d%02d/part%05d.bin" % (n // 100, n)), data)
            n += 1
            total += size
    return n


def make_mixed_stored(path, rng):
    """As game data mostly is: assets compressed already, stored, beside
    text that deflates well."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        n = total = 0
        while total < 256 * MIB:
            size = rng.randint(64 << 10, 448 << 10)
            info = entry("Game/data/d%02d/part%05d.bin" % (n // 100, n))
            if n % 2 == 0:
                info.compress_type = zipfile.ZIP_STORED
                z.writestr(info, os.urandom(size))
            else:
                z.writestr(info, text_block(size, n))
            n += 1
            total += size
    return n


def make_small(path, rng):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for n in range(20000):
            size = rng.randint(1 << 10, 8 << 10)
            data = (os.urandom(size // 2) + text_block(size, n))[:size]
            z.writestr(entry("Game/data/d%02d/f%05d.bin" % (n // 1000, n)), data)
    return 20000


def make_big(path, rng):
    text = text_block(MIB, 1)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        with z.open(entry("Game/data/big.bin"), "w", force_zip64=True) as f:
            for i in range(1024):
                f.write(os.urandom(MIB) if i % 2 == 0 else text)
    return 1


def make_stored(mib):
    def make(path, rng):
        info = entry("Game/data/stored.bin")
        info.compress_type = zipfile.ZIP_STORED
        with zipfile.ZipFile(path, "w") as z:
            with z.open(info, "w") as f:
                for _ in range(mib):
                    f.write(os.urandom(MIB))
        return 1
    return make


# Key, label, maker, and the goals of ditto and of the walk against bsdtar
# (installed alone).
ARCHIVES = [("a", "256 MiB mixed", make_mixed, 0.9, 1.2), ("b", "20,000 small files", make_small, 0.9, 1.2),
            ("c", "one 1 GiB file", make_big, 0.9, 1.2), ("d", "one 256 MiB stored file", make_stored(256), 1.0, 1.2),
            ("e", "one 1 GiB stored file", make_stored(1024), 1.0, 1.2),
            ("g", "256 MiB stored and deflated", make_mixed_stored, 0.9, 1.2)]


# --- trees ------------------------------------------------------------------

class Tree:
    """A built tree whose ditto, walk and launchers are measured; `label` is
    empty when only one is."""

    def __init__(self, build, label):
        self.label = label
        self.dist = os.path.join(build, "dist")
        self.driver = os.path.join(build, "bench", "walk_driver")
        for exe in (self.ditto, self.launcher("mac"), self.launcher("other"), self.driver):
            if not os.access(exe, os.X_OK):
                sys.exit("%s is missing: build first" % exe)

    @property
    def ditto(self):
        return os.path.join(self.dist, "ditto")

    def launcher(self, variant):
        return os.path.join(self.dist, "tarnholt-launcher" if variant == "mac" else "tarnholt-launcher-other")

    def name(self, tool):
        return "%s (%s)" % (tool, self.label) if self.label else tool


# --- running and timing -----------------------------------------------------

FS_IOC_GETFLAGS = 0x80086601
FS_IOC_SETFLAGS = 0x40086602
FS_TOPDIR_FL = 0x00020000


def spread_folders(folder):
    """As the top of a hierarchy, the scratch folder has each round's
    folders placed in block groups of their own (ext4's Orlov allocator)."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        flags = struct.unpack("l", fcntl.ioctl(fd, FS_IOC_GETFLAGS, struct.pack("l", 0)))[0]
        fcntl.ioctl(fd, FS_IOC_SETFLAGS, struct.pack("l", flags | FS_TOPDIR_FL))
    except OSError:
        pass
    finally:
        os.close(fd)


class Trash:
    """What a round unpacked, put out of the way without deleting it. On
    ext4 without a journal, a new file's inode is searched for past every
    inode of its block group freed in the last 30 seconds: after a round
    deleted 20,000 files, the next one spent most of its time there (perf:
    find_inode_bit, recently_deleted), whoever unpacked. So trees of many
    files are only moved aside during the rounds, and deleted after them,
    followed by a pause that outlasts those 30 seconds."""

    PAUSE = 35

    def __init__(self, work):
        self.folder = os.path.join(work, "trash")
        self.count = 0
        self.used = False

    def discard(self, path, files):
        if files <= 100:
            shutil.rmtree(path, ignore_errors=True)
            return
        os.makedirs(self.folder, exist_ok=True)
        self.count += 1
        os.rename(path, os.path.join(self.folder, str(self.count)))
        self.used = True

    def empty(self):
        if not self.used:
            return
        print("  deleting what the rounds unpacked, then a pause of %d s ..." % self.PAUSE, flush=True)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.used = False
        os.sync()
        time.sleep(self.PAUSE)


def scratch_home(work, name):
    home = os.path.join(work, name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "config", "Tarnholt Vexmor"))
    os.makedirs(os.path.join(home, "cache", GAME))
    return home


def home_env(home, policy):
    return {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"), "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "AUTHORIZATION_POLICY": policy, "TZ": "UTC"}


def timed(cmd, env=None, cwd=None):
    """The command's whole process: seconds, and its own peak memory in MiB,
    sampled every millisecond (wait4's ru_maxrss would count this script's
    own memory, which the child had until it ran the command)."""
    with tempfile.TemporaryFile() as err:
        started = time.monotonic()
        proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=err)
        exited = os.pidfd_open(proc.pid)
        peak = 0
        try:
            while not select.select([exited], [], [], 0.001)[0]:
                peak = max(peak, peak_kib(proc.pid) or 0)
            elapsed = time.monotonic() - started
        finally:
            os.close(exited)
        proc.wait()
        if proc.returncode != 0:
            err.seek(0)
            sys.exit("%s failed (%d): %s" % (cmd[0], proc.returncode, err.read().decode(errors="replace")[-2000:]))
    return elapsed, peak / 1024.0


def install_command(tool, archive, dest, tree):
    if tool == "bsdtar":
        return ["bsdtar", "-xf", archive, "-C", dest]
    if tool == "bsdtar+sync":
        return ["sh", "-c", 'bsdtar -xf "$0" -C "$1" && exec sync -f "$1"', archive, dest]
    if tool == "unzip":
        return ["unzip", "-q", archive, "-d", dest]
    if tool == "zipfile":
        return [sys.executable, "-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])",
                archive, dest]
    if tool == "ditto":
        return [tree.ditto, "-xk", archive, dest]
    # The walk unpacks beside the archive, as the launcher does with its
    # downloaded "updatedata.zip": a hard link puts it there without a copy.
    inside = os.path.join(dest, "updatedata.zip")
    os.link(archive, inside)
    return [tree.driver, inside]


def count_files(folder, skip=()):
    """The files below `folder`, without the top-level names in `skip` and
    those the install keeps for itself."""
    count = 0
    for top in os.listdir(folder):
        if top in skip or top.startswith(".tarnholt-"):
            continue
        path = os.path.join(folder, top)
        if os.path.isdir(path) and not os.path.islink(path):
            count += sum(len(names) for _, _, names in os.walk(path))
        else:
            count += 1
    return count


def run_install(tool, tree, archive, files, work, policy, trash):
    dest = os.path.join(work, "dest")
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    home = scratch_home(work, "home-walk")
    # What the last round left dirty is not this round's to write.
    os.sync()
    elapsed, peak = timed(install_command(tool, archive, dest, tree), env=home_env(home, policy))
    count = count_files(dest, ("updatedata.zip",) if tool == "walk" else ())
    if tool == "walk":
        os.unlink(os.path.join(dest, "updatedata.zip"))
    trash.discard(dest, files)
    if count != files:
        sys.exit("%s unpacked %d files of %d" % (tool, count, files))
    return elapsed, peak


def start_servers(content, work, log, options):
    procs = []
    for port in PORTS:
        port_file = os.path.join(work, "port-%d" % port)
        if os.path.exists(port_file):
            os.unlink(port_file)
        procs.append(subprocess.Popen([sys.executable, SERVER, "--port", str(port), "--root", content,
                                       "--port-file", port_file, "--chunk", str(256 << 10), "--log", log] + options,
                                      stderr=subprocess.DEVNULL))
        for _ in range(400):
            if os.path.exists(port_file):
                break
            time.sleep(0.025)
        else:
            sys.exit("the content server on port %d did not start" % port)
    return procs


def stop_servers(procs):
    for p in procs:
        p.terminate()
        p.wait()


def peak_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def requested(log):
    try:
        with open(log) as f:
            return ".zip HTTP" in f.read()
    except OSError:
        return False


def watch(proc, download, size, log):
    """Polls a client until it exits: the download's span (from the
    archive's request to the whole file on disk) and its own peak memory."""
    asked = done = None
    peak = 0
    while True:
        kib = peak_kib(proc.pid)
        if kib:
            peak = max(peak, kib)
        now = time.monotonic()
        if asked is None and requested(log):
            asked = now
        if asked is not None and done is None:
            try:
                if os.path.getsize(download) >= size:
                    done = now
            except OSError:
                pass
        if proc.poll() is not None:
            break
        time.sleep(0.0005)
    if done is None and asked is not None and os.path.exists(download) and os.path.getsize(download) >= size:
        done = time.monotonic()
    return (done - asked if asked is not None and done is not None else None), peak / 1024.0


def launcher_home(work, variant):
    home = scratch_home(work, "home-" + variant)
    with open(os.path.join(home, "config", "Tarnholt Vexmor", "settings.bin"), "wb") as f:
        f.write(b"\x00\x01" + (b"\x00" if variant == "mac" else b"\x01"))
    return home


def recorded_version(home):
    with open(os.path.join(home, "config", "Tarnholt Vexmor", "settings.bin"), "rb") as f:
        return f.read(2)


def run_launcher(variant, size, work, tree, policy, log, trash):
    """One whole update; the download's span and the launcher's own peak."""
    home = launcher_home(work, variant)
    download = os.path.join(home, "cache", GAME, "updatedata.zip")
    open(log, "w").close()
    proc = subprocess.Popen([tree.launcher(variant)], env=home_env(home, policy), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    span, peak = watch(proc, download, size, log)
    err = proc.stderr.read().decode(errors="replace")
    recorded = recorded_version(home)
    if proc.returncode != 0 or recorded != b"\x00\x02" or span is None:
        sys.exit("the %s update did not complete: exit %s, settings %r\n%s" % (variant, proc.returncode,
                                                                             recorded, err[-2000:]))
    os.unlink(download)
    trash.discard(home, 1000)
    return span, peak


def run_download(tool, url, size, work, tree, policy, log, trash):
    if tool == "launcher":
        return run_launcher("mac", size, work, tree, policy, log, trash)
    out = os.path.join(work, "fetched.zip")
    cmd = ["curl", "-s", "-f", "-o", out, url] if tool == "curl" else ["wget", "-q", "-O", out, url]
    open(log, "w").close()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    span, _ = watch(proc, out, size, log)
    got = os.path.getsize(out) if os.path.exists(out) else 0
    if os.path.exists(out):
        os.unlink(out)
    if proc.returncode != 0 or got != size or span is None:
        sys.exit("%s fetched %d bytes of %d (exit %s)" % (tool, got, size, proc.returncode))
    return span, None


# --- the whole update ---------------------------------------------------------

IN_CREATE = 0x100
IN_MOVED_TO = 0x80
_libc = ctypes.CDLL(None, use_errno=True)


class FolderWatch:
    """New names at the top of a folder, as the kernel reports them: no
    polling, and the moment of each is when it is read."""

    def __init__(self, folder):
        self.fd = _libc.inotify_init1(os.O_CLOEXEC | os.O_NONBLOCK)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, folder.encode(), IN_CREATE | IN_MOVED_TO) < 0:
            sys.exit("inotify: %s" % os.strerror(ctypes.get_errno()))

    def names(self):
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return []
        names, at = [], 0
        while at + 16 <= len(data):
            _, _, _, length = struct.unpack_from("iIII", data, at)
            names.append(data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace"))
            at += 16 + length
        return names

    def close(self):
        os.close(self.fd)


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        try:
            for task in os.listdir("/proc/%d/task" % parent):
                with open("/proc/%d/task/%s/children" % (parent, task)) as f:
                    for child in f.read().split():
                        found.append(int(child))
                        todo.append(int(child))
        except OSError:
            pass
    return found


def find_ditto(pid):
    for child in descendants(pid):
        try:
            with open("/proc/%d/comm" % child) as f:
                if f.read().strip() == "ditto":
                    return os.pidfd_open(child)
        except OSError:
            pass
    return None


def run_update(variant, tree, files, work, policy, log, trash):
    """One whole update as a player meets it, the download and the install:
    the install's span from the first new item in the game folder to the
    launcher's exit, ditto's within it (macOS), and the launcher's own peak."""
    home = launcher_home(work, variant)
    game = os.path.join(home, "cache", GAME)
    open(log, "w").close()
    # What the last round left dirty is not this round's to write.
    os.sync()
    folder = FolderWatch(game)
    proc = subprocess.Popen([tree.launcher(variant)], env=home_env(home, policy), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    exited = os.pidfd_open(proc.pid)
    first = ended = ditto = ditto_ended = None
    peak = 0
    try:
        while ended is None:
            waiting = [folder.fd, exited] + ([ditto] if ditto is not None and ditto_ended is None else [])
            ready, _, _ = select.select(waiting, [], [], 0.001)
            now = time.monotonic()
            kib = peak_kib(proc.pid)
            if kib:
                peak = max(peak, kib)
            if folder.fd in ready and first is None:
                if any(name not in BEFORE_INSTALL for name in folder.names()):
                    first = now
            if ditto is not None and ditto in ready:
                ditto_ended = now
            if variant == "mac" and first is not None and ditto is None:
                ditto = find_ditto(proc.pid)
            if exited in ready:
                ended = now
    finally:
        folder.close()
        os.close(exited)
        if ditto is not None:
            os.close(ditto)
    proc.wait()
    err = proc.stderr.read().decode(errors="replace")
    recorded = recorded_version(home)
    installed = count_files(game, BEFORE_INSTALL)
    if recorded != b"\x00\x02" or installed != files or first is None or (variant == "mac" and ditto_ended is None):
        sys.exit("the %s update did not complete: exit %s, settings %r, %d files of %d\n%s" % (
            variant, proc.returncode, recorded, installed, files, err[-2000:]))
    os.unlink(os.path.join(game, "updatedata.zip"))
    trash.discard(home, files)
    return ended - first, (ditto_ended - first if ditto_ended is not None else None), peak / 1024.0


def rounds(tools, runs, once):
    """Warm-up of each tool, then `runs` rounds in rotated orders."""
    for tool in tools:
        once(tool)
    samples = {tool: [] for tool in tools}
    for r in range(runs):
        k = r % len(tools)
        for tool in tools[k:] + tools[:k]:
            samples[tool].append(once(tool))
    return samples


# --- report -----------------------------------------------------------------

def row(cells, widths):
    return "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"


def table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    lines = [row(header, widths), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    lines += [row(r, widths) for r in rows]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder (default build/)")
    ap.add_argument("--before", help="the build folder of a tree to compare with, measured in the same rounds")
    ap.add_argument("--work", help="scratch folder (default: a new one in the system's temporary folder)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--archives", default="abcdefg", help="which archives, e.g. 'ag'; f is the folder clear")
    ap.add_argument("--only", choices=("install", "download", "update"), help="run only one part")
    args = ap.parse_args()
    enter_private_network()

    for tool in ("bsdtar", "unzip", "curl", "wget"):
        if not shutil.which(tool):
            sys.exit("%s is missing" % tool)
    trees = [Tree(args.build, "after" if args.before else "")]
    if args.before:
        trees.append(Tree(args.before, "before"))

    work = tempfile.mkdtemp(prefix="tarnholt-bench-", dir=args.work)
    spread_folders(work)
    policy = os.path.join(work, "policy")
    with open(policy, "w") as f:
        f.write("com.example.TarnholtVexmor.update allow\n")
    rng = random.Random(7)
    out = {"install": [], "download": [], "memory": [], "clear": [], "update": [], "verdicts": []}
    try:
        for key, label, make, ditto_goal, walk_goal in ARCHIVES:
            if key not in args.archives:
                continue
            content = os.path.join(work, "content")
            shutil.rmtree(content, ignore_errors=True)
            os.makedirs(content)
            archive = os.path.join(content, "tarnholt_mac.zip")
            print("(%s) making %s ..." % (key, label), flush=True)
            files = make(archive, rng)
            os.link(archive, os.path.join(content, "tarnholt_win.zip"))
            with open(os.path.join(content, "version.txt"), "w") as f:
                f.write("2")
            size = os.path.getsize(archive)
            name = "(%s) %s, %.0f MiB" % (key, label, size / MIB)

            if args.only in (None, "install"):
                measure_install(name, archive, files, work, trees, policy, args.runs, out, ditto_goal, walk_goal)
            if args.only in (None, "download") and key in DOWNLOADED:
                measure_download(name, content, size, work, trees[0], policy, args.runs, out)
            if args.only in (None, "update"):
                measure_update(name, content, files, work, trees, policy, args.runs, out)
            shutil.rmtree(content)
        if "f" in args.archives and args.only in (None, "install"):
            measure_clear(work, trees[0], policy, args.runs, out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report(args.runs, out)


def measure_clear(work, tree, policy, runs, out):
    """(f): the walk's folder entry over a flat folder of old files."""
    archive = os.path.join(work, "clear.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(entry("Game/old/"), b"")
        z.writestr(entry("Game/old/new.bin"), b"new\n")
    dest = os.path.join(work, "dest")
    med = {}
    for count in CLEAR_SIZES:
        print("(f) clearing %d old files ..." % count, flush=True)
        times = []
        for _ in range(runs):
            shutil.rmtree(dest, ignore_errors=True)
            old = os.path.join(dest, "Game", "old")
            os.makedirs(old)
            for n in range(count):
                with open(os.path.join(old, "f%06d.bin" % n), "wb") as f:
                    f.write(b"old\n")
            os.link(archive, os.path.join(dest, "updatedata.zip"))
            home = scratch_home(work, "home-walk")
            # The old files are on disk, as an installed game's are.
            os.sync()
            times.append(timed([tree.driver, os.path.join(dest, "updatedata.zip")], env=home_env(home, policy))[0])
            left = os.listdir(old)
            if left != ["new.bin"]:
                sys.exit("the walk left %d items in the old folder" % len(left))
        shutil.rmtree(dest, ignore_errors=True)
        med[count] = statistics.median(times)
        out["clear"].append(["%d old files" % count, "%.3f" % med[count], "%.3f" % min(times)])
    small, large = CLEAR_SIZES
    name = "(f) clearing %d old files" % large
    out["verdicts"].append((name, "seconds", med[large], CLEAR_SECONDS))
    out["verdicts"].append((name, "/ %d old files" % small, med[large] / med[small], CLEAR_GROWTH))


def measure_install(name, archive, files, work, trees, policy, runs, out, ditto_goal, walk_goal):
    print("%s: install ..." % name, flush=True)
    tools = {tool: (tool, trees[0]) for tool in PEERS}
    for tree in trees:
        for tool in ("ditto", "walk"):
            tools[tree.name(tool)] = (tool, tree)
    trash = Trash(work)
    inst = rounds(list(tools), runs, lambda t: run_install(*tools[t], archive, files, work, policy, trash))
    trash.empty()
    med = {t: statistics.median(s[0] for s in v) for t, v in inst.items()}
    for tool in tools:
        out["install"].append([name, tool, "%.3f" % med[tool], "%.3f" % min(s[0] for s in inst[tool]),
                               "%.2fx" % (med[tool] / med["bsdtar"]),
                               # A shell's own peak says nothing of bsdtar's.
                               "-" if tool == "bsdtar+sync" else "%.1f" % max(s[1] for s in inst[tool])])
    ditto, walk = trees[0].name("ditto"), trees[0].name("walk")
    out["verdicts"].append((name, "%s / bsdtar, installed alone" % ditto, med[ditto] / med["bsdtar"], ditto_goal))
    out["verdicts"].append((name, "%s / bsdtar+sync, installed alone" % walk, med[walk] / med["bsdtar+sync"],
                            walk_goal))
    out["verdicts"].append((name, "%s peak memory (MiB)" % ditto, max(s[1] for s in inst[ditto]), DITTO_MEMORY_GOAL))


def measure_update(name, content, files, work, trees, policy, runs, out):
    """Both launchers' whole updates beside bsdtar on the archive on disk."""
    print("%s: whole update ..." % name, flush=True)
    archive = os.path.join(content, "tarnholt_mac.zip")
    log = os.path.join(work, "requests.log")
    tools = {tool: ("peer", tool, trees[0]) for tool in UPDATE_PEERS}
    for tree in trees:
        for variant, tool in (("mac", "macOS launcher"), ("other", "other launcher")):
            tools[tree.name(tool)] = ("launcher", variant, tree)

    trash = Trash(work)

    def once(tool):
        kind, what, tree = tools[tool]
        if kind == "peer":
            elapsed, _ = run_install(what, tree, archive, files, work, policy, trash)
            return elapsed, None, None
        return run_update(what, tree, files, work, policy, log, trash)

    servers = start_servers(content, work, log, ["--sendfile"])
    try:
        samples = rounds(list(tools), runs, once)
    finally:
        stop_servers(servers)
    trash.empty()
    med = {t: statistics.median(s[0] for s in v) for t, v in samples.items()}
    base, synced = med["bsdtar"], med["bsdtar+sync"]

    def add(tool, values, verdict=None):
        m = statistics.median(values)
        out["update"].append([name, tool, "%.3f" % m, "%.3f" % min(values), "%.2fx" % (m / base),
                              "%.2fx" % (m / synced)])
        return m

    for tool in UPDATE_PEERS:
        add(tool, [s[0] for s in samples[tool]])
    for tree in trees:
        mac, other = tree.name("macOS launcher"), tree.name("other launcher")
        add(mac + ", install", [s[0] for s in samples[mac]])
        ditto = add(tree.name("ditto in it"), [s[1] for s in samples[mac]])
        walk = add(other + ", install", [s[0] for s in samples[other]])
        out["memory"].append([name, "whole update", tree.name("macOS launcher"),
                              "%.1f" % max(s[2] for s in samples[mac])])
        out["memory"].append([name, "whole update", tree.name("other launcher"),
                              "%.1f" % max(s[2] for s in samples[other])])
        if tree is trees[0]:
            out["verdicts"].append((name, "%s / bsdtar, in a whole update" % tree.name("ditto"), ditto / base,
                                    UPDATE_DITTO_GOAL))
            out["verdicts"].append((name, "%s / bsdtar+sync, in a whole update" % tree.name("walk"), walk / synced,
                                    UPDATE_WALK_GOAL))
            out["verdicts"].append((name, "launchers' peak memory in a whole update (MiB)",
                                    max(s[2] for s in samples[mac] + samples[other]), LAUNCHER_MEMORY_GOAL))


def measure_download(name, content, size, work, tree, policy, runs, out):
    for server, options in SERVERS:
        measure_download_from(name, server, options, content, size, work, tree, policy, runs, out)


def measure_download_from(name, server, options, content, size, work, tree, policy, runs, out):
    print("%s: download, %s ..." % (name, server), flush=True)
    log = os.path.join(work, "requests.log")
    servers = start_servers(content, work, log, options)
    trash = Trash(work)
    try:
        url = "http://127.0.0.1:%d/tarnvex/tarnholt_mac.zip" % PORTS[0]
        peaks = []

        def fetch(tool):
            elapsed, peak = run_download(tool, url, size, work, tree, policy, log, trash)
            if peak is not None:
                peaks.append(peak)
            return elapsed

        down = rounds(list(DOWNLOADERS), runs, fetch)
        _, other_peak = run_launcher("other", size, work, tree, policy, log, trash)
    finally:
        stop_servers(servers)
    trash.empty()
    dmed = {t: statistics.median(v) for t, v in down.items()}
    for tool in DOWNLOADERS:
        out["download"].append([name, server, tool, "%.3f" % dmed[tool], "%.3f" % min(down[tool]),
                                "%.0f" % (size / MIB / dmed[tool]), "%.2fx" % (dmed[tool] / dmed["curl"])])
    out["verdicts"].append((name, "launcher download / curl (%s)" % server, dmed["launcher"] / dmed["curl"],
                            DOWNLOAD_GOAL))
    out["memory"].append([name, "download, " + server, "macOS launcher", "%.1f" % max(peaks)])
    out["memory"].append([name, "download, " + server, "other launcher", "%.1f" % other_peak])
    out["verdicts"].append((name, "peak memory (MiB)", max(peaks + [other_peak]), LAUNCHER_MEMORY_GOAL))


def report(runs, out):
    print()
    if out["install"]:
        print("Install alone, whole process, seconds (%d runs after a warm-up), and peak memory:\n" % runs)
        print(table(["archive", "tool", "median", "min", "vs bsdtar", "peak MiB"], out["install"]))
    if out["clear"]:
        print("\nThe walk over a folder entry whose flat folder holds old files, seconds (%d runs):\n" % runs)
        print(table(["old folder", "median", "min"], out["clear"]))
    if out["update"]:
        print("\nWhole update (download, then install), the install from the first new item in the game folder "
              "to the launcher's exit, seconds (%d runs after a warm-up); the peers unpack the archive as it lies "
              "on disk:\n" % runs)
        print(table(["archive", "tool", "median", "min", "vs bsdtar", "vs bsdtar+sync"], out["update"]))
    if out["download"]:
        print("\nDownload over loopback, from the archive's request to the whole file on disk, seconds:\n")
        print(table(["archive", "server", "tool", "median", "min", "MiB/s", "vs curl"], out["download"]))
    if out["memory"]:
        print("\nLauncher's own peak memory (VmHWM, MiB; max over its runs):\n")
        print(table(["archive", "runs", "launcher", "peak MiB"], out["memory"]))
    print("\nGoals (ratios of medians):\n")
    ok = True
    for name, what, value, goal in out["verdicts"]:
        memory = "memory" in what or what == "seconds"
        met = value < goal if memory else value <= goal
        ok = ok and met
        print("- %s: %s %.2f, goal %s %.1f: %s" % (name, what, value, "<" if memory else "<=", goal,
                                                     "met" if met else "NOT met"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
