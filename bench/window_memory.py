#!/usr/bin/env python3
"""One update with windows, on an X server of its own (Xvfb).

Prints the launcher's peak resident memory with windows next to the same
update without a display (it must stay under 32 MiB), and how the window and
the download share the one main thread:

- close-box delay: the close box clicked during a full-speed download; the
  time until the process has ended, less the 100 ms the quit waits by design;
- run time of the whole update (download and install) left alone, with the
  window moved every 10 ms for the whole download, and with the File menu
  held open for the whole download.

Runs in a network namespace of its own (as root, through unshare), so the
launcher's fixed ports never meet another program's.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER = os.path.join(ROOT, "tests", "support", "content_server.py")
TITLE = "Updating Tarnholt: Vexmor"
MIB = 1 << 20


def private_network():
    """Re-runs this script in a network namespace with its own loopback."""
    if os.environ.get("WINDOW_BENCH_INSIDE"):
        return
    if os.geteuid() != 0:
        sys.exit("run as root: the bench takes a network namespace of its own")
    env = dict(os.environ, WINDOW_BENCH_INSIDE="1")
    cmd = ["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", sys.executable] + sys.argv
    sys.exit(subprocess.call(cmd, env=env))


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()


def make_archive(path, mib):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        info = zipfile.ZipInfo("Tarnholt - Vexmor.app/Contents/MacOS/Tarnholt - Vexmor", (2026, 12, 1, 0, 0, 0))
        info.create_system = 3
        info.external_attr = 0o100755 << 16
        z.writestr(info, b"#!/bin/sh\nexit 0\n")
        info = zipfile.ZipInfo("Tarnholt - Vexmor.app/Contents/Resources/world.dat", (2026, 12, 1, 0, 0, 0))
        info.create_system = 3
        info.external_attr = 0o100644 << 16
        with z.open(info, "w", force_zip64=True) as f:
            for _ in range(mib):
                f.write(os.urandom(MIB))


def start_servers(content, work):
    procs = []
    for port in (18080, 18081):
        port_file = os.path.join(work, "port-%d" % port)
        procs.append(subprocess.Popen([sys.executable, SERVER, "--port", str(port), "--root", content,
                                       "--port-file", port_file, "--chunk", str(256 << 10)],
                                      stderr=subprocess.DEVNULL))
        for _ in range(400):
            if os.path.exists(port_file):
                break
            time.sleep(0.025)
    return procs


def home(work):
    h = os.path.join(work, "home")
    shutil.rmtree(h, ignore_errors=True)
    os.makedirs(os.path.join(h, "config", "Tarnholt Vexmor"))
    with open(os.path.join(h, "config", "Tarnholt Vexmor", "settings.bin"), "wb") as f:
        f.write(b"\x00\x01\x00")
    game = os.path.join(h, "cache", "com.example.tarnholtvexmor", "Tarnholt - Vexmor.app", "Contents", "MacOS")
    os.makedirs(game)
    with open(os.path.join(game, "Tarnholt - Vexmor"), "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(game, "Tarnholt - Vexmor"), 0o755)
    return h


def x(display, *args, check=True):
    return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, check=check).stdout


def find_window(display, done, limit=30):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and not done.is_set():
        out = x(display, "search", "--onlyvisible", "--name", "^" + TITLE + "$", check=False).split()
        if out:
            return out[0]
        time.sleep(0.01)
    return None


def run(dist, work, policy, display=None, action=None):
    """One update; returns (exit status, peak RSS in MiB, seconds, action's figure)."""
    h = home(work)
    env = {"HOME": h, "XDG_CONFIG_HOME": os.path.join(h, "config"), "XDG_CACHE_HOME": os.path.join(h, "cache"),
           "PATH": "/usr/bin:/bin", "AUTHORIZATION_POLICY": policy}
    if display:
        env["DISPLAY"] = display
    started = time.monotonic()
    proc = subprocess.Popen([os.path.join(dist, "tarnholt-launcher")], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    figure = {}
    worker = None
    # The worker learns of the end from here: only this thread reaps the
    # launcher, so its peak memory comes with it.
    done = threading.Event()
    if action:
        worker = threading.Thread(target=action, args=(display, done, figure))
        worker.start()
    _, status, usage = os.wait4(proc.pid, 0)
    ended = time.monotonic()
    done.set()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if worker:
        worker.join()
    figure["ended"] = ended
    return proc.returncode, usage.ru_maxrss / 1024.0, ended - started, figure


def close_box(display, done, figure):
    window = find_window(display, done)
    if not window:
        return
    time.sleep(0.3)  # well into the download
    figure["closed"] = time.monotonic()
    # What a window manager's close box sends.
    subprocess.run([sys.executable, "-c", CLOSE, window], env=dict(os.environ, DISPLAY=display), check=True)


# Sends WM_DELETE_WINDOW with Xlib through ctypes: no window manager here.
CLOSE = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
w = int(sys.argv[1])
class Msg(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]
e = Msg(type=33, window=w, message_type=x.XInternAtom(d, b"WM_PROTOCOLS", 0), format=32)
e.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
x.XSync(d, 0)
"""


def move_window(display, done, figure):
    window = find_window(display, done)
    if not window:
        return
    moves = 0
    while not done.is_set():
        x(display, "windowmove", window, str(100 + moves % 300), str(100 + moves % 200), check=False)
        moves += 1
        time.sleep(0.01)
    figure["moves"] = moves


def hold_menu(display, done, figure):
    window = find_window(display, done)
    if not window:
        return
    geometry = x(display, "getwindowgeometry", window)
    pos = geometry.split("Position: ")[1].split()[0].split(",")
    x(display, "mousemove", "--sync", str(int(pos[0]) + 20), str(int(pos[1]) + 12), "click", "1")
    figure["menu"] = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mib", type=int, default=256, help="archive size")
    ap.add_argument("--dist", default=os.path.join(ROOT, "build", "dist"))
    args = ap.parse_args()
    private_network()

    work = tempfile.mkdtemp(prefix="window-bench-")
    xvfb, display = start_xvfb()
    servers = []
    try:
        content = os.path.join(work, "content")
        os.makedirs(content)
        make_archive(os.path.join(content, "tarnholt_mac.zip"), args.mib)
        with open(os.path.join(content, "version.txt"), "w") as f:
            f.write("2")
        policy = os.path.join(work, "policy")
        with open(policy, "w") as f:
            f.write("com.example.TarnholtVexmor.update allow\n")
        servers = start_servers(content, work)

        print("archive: %d MiB, served at full speed on loopback; display %s (Xvfb)" % (args.mib, display))
        status, rss, alone, _ = run(args.dist, work, policy)
        print("without a display: exit %d, peak RSS %.1f MiB, %.2f s" % (status, rss, alone))
        status, rss, alone, _ = run(args.dist, work, policy, display)
        print("with windows:      exit %d, peak RSS %.1f MiB, %.2f s  (limit 32 MiB: %s)"
              % (status, rss, alone, "ok" if rss < 32 else "OVER"))
        status, _, moved, fig = run(args.dist, work, policy, display, move_window)
        print("window moved every 10 ms (%d moves): exit %d, %.2f s (%.2fx the run left alone)"
              % (fig.get("moves", 0), status, moved, moved / alone))
        status, _, held, fig = run(args.dist, work, policy, display, hold_menu)
        print("File menu held open:  exit %d, %.2f s (%.2fx the run left alone)" % (status, held, held / alone))
        delays = []
        for _ in range(3):
            status, _, _, fig = run(args.dist, work, policy, display, close_box)
            if "closed" in fig:
                delays.append((fig["ended"] - fig["closed"]) * 1000 - 100)
        print("close box during the download: the run ended %s ms after the 100 ms quit delay (exit %d)"
              % (", ".join("%.0f" % d for d in delays), status))
    finally:
        for p in servers:
            p.terminate()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
