#!/usr/bin/env python3
"""A cut download of a 1 GiB archive: what goes over the wire and how long
until the game is installed, going on from where it stopped against starting
again from the first byte.

The archive: a game bundle and one stored (uncompressed) file of random
bytes, 1 GiB in all, signed with the repository's test key. It is cut at 90 %
of its bytes in two ways:

- within a run: the content server drops the connection at that byte, once,
  and the launcher starts the download again;
- across runs: the launcher is killed (SIGKILL) when its file reaches that
  byte (the tests' preloaded DownloadFault library), and a new run follows.

Each both ways: "resumed", as the launcher now does (the restart, or the
new run, asks for the rest), and "restart", as the launcher did before: the
server then offers no ranges (no Accept-Ranges), so every restart fetches
the archive whole again, which is what every restart did.

Time: the launcher's whole process, from its start to its exit once the new
game is installed and started (it waits 500 ms before it asks, fetches the
statement, hashes the archive as it arrives, installs with ditto and syncs);
across runs, the new run's alone. Bytes: the archive's bytes the content
server sent, from its log. One run of each: the machine is shared, so the
figures are rough.

One content server, on the primary port: a new run goes on from an earlier
run's part only when it asks the same URL, and a run that chooses the
secondary server finds it down and turns to the primary. Runs inside a
network namespace of its own (as root), as update_bench.py does. Needs a built tree (bash scripts/build, then the e2e tests' fault
library: cmake --build build --target download_fault).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from update_bench import MIB, PORTS, ROOT, SERVER, enter_private_network, home_env, scratch_home, table

SIZE = 1 << 30
CUT = 0.9
BUNDLE = "Tarnholt - Vexmor.app"


def make_archive(path):
    """A game bundle that starts and ends at once, and 1 GiB of stored data."""
    def info(name, mode):
        i = zipfile.ZipInfo(name, (2026, 12, 1, 0, 0, 0))
        i.create_system = 3
        i.external_attr = mode << 16
        return i
    plist = ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
             '\t<key>CFBundleExecutable</key>\n\t<string>Tarnholt - Vexmor</string>\n</dict>\n</plist>\n')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.writestr(info(BUNDLE + "/Contents/Info.plist", 0o100644), plist)
        z.writestr(info(BUNDLE + "/Contents/MacOS/Tarnholt - Vexmor", 0o100755), "#!/bin/sh\nexit 0\n")
        with z.open(info(BUNDLE + "/Contents/Resources/data.bin", 0o100644), "w", force_zip64=True) as f:
            for _ in range(SIZE // MIB - 1):
                f.write(os.urandom(MIB))


def start_server(content, work, log, options):
    """The content server on the primary port alone: a run that chooses the
    secondary finds it down and turns to the primary, so both runs across a
    kill ask the same URL, which a new run must to go on from the part."""
    port_file = os.path.join(work, "port")
    if os.path.exists(port_file):
        os.unlink(port_file)
    proc = subprocess.Popen([sys.executable, SERVER, "--port", str(PORTS[0]), "--root", content, "--port-file",
                             port_file, "--chunk", str(256 << 10), "--log", log] + options, stderr=subprocess.DEVNULL)
    for _ in range(400):
        if os.path.exists(port_file):
            return proc
        time.sleep(0.025)
    sys.exit("the content server did not start")


def archive_bytes(log):
    """The archive's body bytes the server sent, by its log, once it has
    logged the end of every answer (that of a killed client's comes when the
    server next writes)."""
    deadline = time.monotonic() + 30
    while True:
        sent = asked = ended = 0
        mine = False
        with open(log) as f:
            for line in f:
                if line.startswith("GET "):
                    mine = line.split(" ")[1].endswith(".zip")
                    asked += mine
                elif mine and line.startswith("  -> "):
                    sent += int(line.split()[2])
                    ended += 1
        if ended == asked or time.monotonic() > deadline:
            return sent
        time.sleep(0.01)


def run_launcher(home, policy, dist, extra_env=None):
    """One launcher run to its end: its wall time and exit status."""
    env = dict(home_env(home, policy), **(extra_env or {}))
    started = time.monotonic()
    proc = subprocess.run([os.path.join(dist, "tarnholt-launcher")], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return time.monotonic() - started, proc.returncode, proc.stderr.decode(errors="replace")


def new_home(work):
    home = scratch_home(work, "home")
    with open(os.path.join(home, "config", "Tarnholt Vexmor", "settings.bin"), "wb") as f:
        f.write(b"\x00\x01\x00")
    return home


def installed(home):
    with open(os.path.join(home, "config", "Tarnholt Vexmor", "settings.bin"), "rb") as f:
        return f.read(2) == b"\x00\x02"


def measure(way, resumed, content, size, work, dist, policy, fault_library, rate):
    log = os.path.join(work, "requests.log")
    open(log, "w").close()
    cut = int(size * CUT)
    options = [] if resumed else ["--no-accept-ranges"]
    if rate:
        # 256 KiB pieces, paced.
        options += ["--delay", "%.6f" % (0.25 / rate)]
    if way == "within a run":
        options += ["--cut-at", str(cut)]
    server = start_server(content, work, log, options)
    try:
        home = new_home(work)
        if way == "across runs":
            _, status, err = run_launcher(home, policy, dist, {
                "LD_PRELOAD": fault_library, "TARNHOLT_FAULT": "kill", "TARNHOLT_FAULT_AT": str(cut),
                "TARNHOLT_FAULT_FILE": "/updatedata.zip"})
            if status != -9:
                sys.exit("the launcher to be killed ended with %s: %s" % (status, err[-2000:]))
            first = archive_bytes(log)
        else:
            first = 0
        seconds, status, err = run_launcher(home, policy, dist)
        if status != 0 or not installed(home):
            sys.exit("the update did not complete (%s, %s): exit %s\n%s" % (way, "resumed" if resumed else "restart",
                                                                            status, err[-2000:]))
        total = archive_bytes(log)
        shutil.rmtree(home)
    finally:
        server.terminate()
        server.wait()
    return seconds, total - first, total


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder (default build/)")
    ap.add_argument("--work", help="scratch folder (default: a new one in the system's temporary folder)")
    ap.add_argument("--rate", type=float, help="the server sends at most this many MiB/s (default: as fast as it can)")
    args = ap.parse_args()
    enter_private_network()

    dist = os.path.join(args.build, "dist")
    fault_library = os.path.join(args.build, "tests", "e2e", "libdownload_fault.so")
    for path in (os.path.join(dist, "tarnholt-launcher"), os.path.join(dist, "ditto"), fault_library):
        if not os.path.exists(path):
            sys.exit("%s is missing: build first" % path)

    work = tempfile.mkdtemp(prefix="tarnholt-resume-bench-", dir=args.work)
    rows = []
    try:
        policy = os.path.join(work, "policy")
        with open(policy, "w") as f:
            f.write("com.example.TarnholtVexmor.update allow\n")
        content = os.path.join(work, "content")
        os.makedirs(content)
        archive = os.path.join(content, "tarnholt_mac.zip")
        print("making the 1 GiB archive and its statement ...", flush=True)
        make_archive(archive)
        with open(os.path.join(content, "version.txt"), "w") as f:
            f.write("2")
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "sign-update"), archive, "2",
                        os.path.join(ROOT, "tests", "support", "test-update-key", "update-key.pem")],
                       check=True, stdout=subprocess.DEVNULL)
        size = os.path.getsize(archive)
        for way in ("within a run", "across runs"):
            for resumed in (True, False):
                how = "resumed" if resumed else "restart"
                print("%s, %s ..." % (way, how), flush=True)
                seconds, sent, total = measure(way, resumed, content, size, work, dist, policy, fault_library,
                                               args.rate)
                rows.append([way, how, "%.0f" % (sent / MIB), "%.2fx" % (sent / size),
                             "%.0f" % (total / MIB), "%.1f" % seconds])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("\nA %.0f MiB archive cut at %d %%, the server sending %s; bytes the server sent of the archive, and the"
          " time until the game is installed (the measured run):\n"
          % (size / MIB, CUT * 100, "at most %g MiB/s" % args.rate if args.rate else "as fast as it can"))
    print(table(["cut", "download", "MiB sent", "vs archive", "MiB sent in all", "seconds"], rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
