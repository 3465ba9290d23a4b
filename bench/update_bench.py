#!/usr/bin/env python3
"""Install and download speed of the launcher beside the usual tools.

Five archives: (a) about 256 MiB in about 1,000 files, half random and half
text; (b) 20,000 files of 1 to 8 KiB; (c) one 1 GiB file, half random and
half text; (d) one stored (uncompressed) file of 256 MiB and (e) one of
1 GiB, as game assets that are compressed already usually are. For each
archive:

- install: bsdtar -xf, Info-ZIP unzip, Python's zipfile, ditto -xk (what the
  macOS launcher runs) and the other target's walk through Zarvel
  (walk_driver: the launcher's real install step, nothing else), each into
  an empty folder;
- download: curl, wget and the macOS launcher fetching the archive from the
  launcher's content server on loopback, once as a web server sends a file
  (sendfile) and once in 256 KiB chunks from a Python loop. The server signs
  each archive's statement with the repository's test key, as the tests'
  server does; the launcher hashes the archive as it arrives.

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
sampled until it exits: ditto, its child, is not counted.

Runs inside a network namespace of its own (as root), so the launcher's fixed
ports meet nobody else's. Needs bsdtar, unzip, curl, wget and a built tree.
"""
import argparse
import os
import random
import shutil
import statistics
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
INSTALLERS = ("bsdtar", "bsdtar+sync", "unzip", "zipfile", "ditto", "walk")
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


# Key, label, maker, and the goals of ditto and of the walk against bsdtar.
ARCHIVES = [("a", "256 MiB mixed", make_mixed, 0.9, 1.2), ("b", "20,000 small files", make_small, 0.9, 1.2),
            ("c", "one 1 GiB file", make_big, 0.9, 1.2), ("d", "one 256 MiB stored file", make_stored(256), 1.0, 1.2),
            ("e", "one 1 GiB stored file", make_stored(1024), 1.0, 1.2)]


# --- running and timing -----------------------------------------------------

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
    started = time.monotonic()
    result = subprocess.run(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    elapsed = time.monotonic() - started
    if result.returncode != 0:
        sys.exit("%s failed (%d): %s" % (cmd[0], result.returncode, result.stderr.decode(errors="replace")[-2000:]))
    return elapsed


def install_command(tool, archive, dest, dist, driver):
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
        return [os.path.join(dist, "ditto"), "-xk", archive, dest]
    # The walk unpacks beside the archive, as the launcher does with its
    # downloaded "updatedata.zip": a hard link puts it there without a copy.
    inside = os.path.join(dest, "updatedata.zip")
    os.link(archive, inside)
    return [driver, inside]


def run_install(tool, archive, files, work, dist, driver, policy):
    dest = os.path.join(work, "dest")
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    home = scratch_home(work, "home-walk")
    # What the last round left dirty is not this round's to write.
    os.sync()
    elapsed = timed(install_command(tool, archive, dest, dist, driver), env=home_env(home, policy))
    count = sum(len(names) for _, _, names in os.walk(dest)) - (1 if tool == "walk" else 0)
    shutil.rmtree(dest)
    if count != files:
        sys.exit("%s unpacked %d files of %d" % (tool, count, files))
    return elapsed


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


def run_launcher(variant, size, work, dist, policy, log):
    """One whole update; the download's span and the launcher's own peak."""
    home = scratch_home(work, "home-" + variant)
    with open(os.path.join(home, "config", "Tarnholt Vexmor", "settings.bin"), "wb") as f:
        f.write(b"\x00\x01" + (b"\x00" if variant == "mac" else b"\x01"))
    exe = os.path.join(dist, "tarnholt-launcher" if variant == "mac" else "tarnholt-launcher-other")
    download = os.path.join(home, "cache", GAME, "updatedata.zip")
    open(log, "w").close()
    proc = subprocess.Popen([exe], env=home_env(home, policy), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    span, peak = watch(proc, download, size, log)
    err = proc.stderr.read().decode(errors="replace")
    with open(os.path.join(home, "config", "Tarnholt Vexmor", "settings.bin"), "rb") as f:
        recorded = f.read(2)
    if proc.returncode != 0 or recorded != b"\x00\x02" or span is None:
        sys.exit("the %s update did not complete: exit %s, settings %r\n%s" % (variant, proc.returncode,
                                                                             recorded, err[-2000:]))
    shutil.rmtree(home)
    return span, peak


def run_download(tool, url, size, work, dist, policy, log):
    if tool == "launcher":
        return run_launcher("mac", size, work, dist, policy, log)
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
    ap.add_argument("--work", help="scratch folder (default: a new one in the system's temporary folder)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--archives", default="abcdef", help="which archives, e.g. 'ac'; f is the folder clear")
    ap.add_argument("--only", choices=("install", "download"), help="run only the install or the download half")
    args = ap.parse_args()
    enter_private_network()

    dist = os.path.join(args.build, "dist")
    driver = os.path.join(args.build, "bench", "walk_driver")
    for tool in ("bsdtar", "unzip", "curl", "wget"):
        if not shutil.which(tool):
            sys.exit("%s is missing" % tool)
    for exe in (os.path.join(dist, "ditto"), os.path.join(dist, "tarnholt-launcher"), driver):
        if not os.access(exe, os.X_OK):
            sys.exit("%s is missing: build first" % exe)

    work = tempfile.mkdtemp(prefix="tarnholt-bench-", dir=args.work)
    policy = os.path.join(work, "policy")
    with open(policy, "w") as f:
        f.write("com.example.TarnholtVexmor.update allow\n")
    rng = random.Random(7)
    install_rows, download_rows, memory_rows, clear_rows, verdicts = [], [], [], [], []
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

            if args.only != "download":
                measure_install(name, archive, files, work, dist, driver, policy, args.runs, install_rows, verdicts,
                                [("ditto", "bsdtar", ditto_goal), ("walk", "bsdtar+sync", walk_goal)])
            if args.only != "install" and key in DOWNLOADED:
                measure_download(name, content, size, work, dist, policy, args.runs, download_rows, memory_rows,
                                 verdicts)
            shutil.rmtree(content)
        if "f" in args.archives and args.only != "download":
            measure_clear(work, driver, policy, args.runs, clear_rows, verdicts)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report(args.runs, install_rows, download_rows, memory_rows, clear_rows, verdicts)


def measure_clear(work, driver, policy, runs, clear_rows, verdicts):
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
            times.append(timed([driver, os.path.join(dest, "updatedata.zip")], env=home_env(home, policy)))
            left = os.listdir(old)
            if left != ["new.bin"]:
                sys.exit("the walk left %d items in the old folder" % len(left))
        shutil.rmtree(dest, ignore_errors=True)
        med[count] = statistics.median(times)
        clear_rows.append(["%d old files" % count, "%.3f" % med[count], "%.3f" % min(times)])
    small, large = CLEAR_SIZES
    name = "(f) clearing %d old files" % large
    verdicts.append((name, "seconds", med[large], CLEAR_SECONDS))
    verdicts.append((name, "/ %d old files" % small, med[large] / med[small], CLEAR_GROWTH))


def measure_install(name, archive, files, work, dist, driver, policy, runs, install_rows, verdicts, goals):
    print("%s: install ..." % name, flush=True)
    inst = rounds(list(INSTALLERS), runs, lambda tool: run_install(tool, archive, files, work, dist, driver, policy))
    med = {t: statistics.median(v) for t, v in inst.items()}
    for tool in INSTALLERS:
        install_rows.append([name, tool, "%.3f" % med[tool], "%.3f" % min(inst[tool]),
                             "%.2fx" % (med[tool] / med["bsdtar"])])
    for tool, base, goal in goals:
        verdicts.append((name, "%s / %s" % (tool, base), med[tool] / med[base], goal))


def measure_download(name, content, size, work, dist, policy, runs, download_rows, memory_rows, verdicts):
    for server, options in SERVERS:
        measure_download_from(name, server, options, content, size, work, dist, policy, runs, download_rows,
                              memory_rows, verdicts)


def measure_download_from(name, server, options, content, size, work, dist, policy, runs, download_rows,
                          memory_rows, verdicts):
    print("%s: download, %s ..." % (name, server), flush=True)
    log = os.path.join(work, "requests.log")
    servers = start_servers(content, work, log, options)
    try:
        url = "http://127.0.0.1:%d/tarnvex/tarnholt_mac.zip" % PORTS[0]
        peaks = []

        def fetch(tool):
            elapsed, peak = run_download(tool, url, size, work, dist, policy, log)
            if peak is not None:
                peaks.append(peak)
            return elapsed

        down = rounds(list(DOWNLOADERS), runs, fetch)
        _, other_peak = run_launcher("other", size, work, dist, policy, log)
    finally:
        for p in servers:
            p.terminate()
            p.wait()
    dmed = {t: statistics.median(v) for t, v in down.items()}
    for tool in DOWNLOADERS:
        download_rows.append([name, server, tool, "%.3f" % dmed[tool], "%.3f" % min(down[tool]),
                              "%.0f" % (size / MIB / dmed[tool]), "%.2fx" % (dmed[tool] / dmed["curl"])])
    verdicts.append((name, "launcher download / curl (%s)" % server, dmed["launcher"] / dmed["curl"],
                     DOWNLOAD_GOAL))
    memory_rows.append([name, server, "%.1f" % max(peaks), "%.1f" % other_peak])
    verdicts.append((name, "peak memory (MiB)", max(peaks + [other_peak]), 8.0))


def report(runs, install_rows, download_rows, memory_rows, clear_rows, verdicts):
    print()
    if install_rows:
        print("Install, whole process, seconds (%d runs after a warm-up):\n" % runs)
        print(table(["archive", "tool", "median", "min", "vs bsdtar"], install_rows))
    if clear_rows:
        print("\nThe walk over a folder entry whose flat folder holds old files, seconds (%d runs):\n" % runs)
        print(table(["old folder", "median", "min"], clear_rows))
    if download_rows:
        print("\nDownload over loopback, from the archive's request to the whole file on disk, seconds:\n")
        print(table(["archive", "server", "tool", "median", "min", "MiB/s", "vs curl"], download_rows))
        print("\nLauncher's own peak memory (VmHWM, MiB; max over its runs):\n")
        print(table(["archive", "server", "macOS launcher", "other launcher"], memory_rows))
    print("\nGoals (ratios of medians):\n")
    ok = True
    for name, what, value, goal in verdicts:
        memory = "memory" in what or what == "seconds"
        met = value < goal if memory else value <= goal
        ok = ok and met
        print("- %s: %s %.2f, goal %s %.1f: %s" % (name, what, value, "<" if memory else "<=", goal,
                                                     "met" if met else "NOT met"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
