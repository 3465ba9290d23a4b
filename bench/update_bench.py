#!/usr/bin/env python3
"""One update of each launcher variant against a 256 MiB archive on loopback.

Prints the launcher's peak resident memory, its download throughput next to
curl fetching the same file, and its install time next to Info-ZIP unzip
extracting the same archive, all measured in this one run, as ratios.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIST = os.path.join(ROOT, "build", "dist")
SERVER = os.path.join(ROOT, "tests", "support", "content_server.py")
GAME = "com.example.tarnholtvexmor"
MIB = 1 << 20


def make_archive(path, target_mib):
    """Many files: incompressible (random) ones and compressible (text) ones."""
    rng = random.Random(7)
    size = 0
    n = 0
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        while size < target_mib * MIB:
            if n % 2 == 0:
                data = os.urandom(rng.randint(64 << 10, 1 << 20))
            else:
                line = ("level %d: the road to Tarnholt goes on and on\n" % n).encode()
                data = line * (rng.randint(256 << 10, 4 << 20) // len(line))
            info = zipfile.ZipInfo("Game/data/part%05d.bin" % n, (2026, 12, 1, 0, 0, 0))
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
            n += 1
            size = z.fp.tell()
    return n


def start_servers(content, work):
    procs = []
    for port in (18080, 18081):
        port_file = os.path.join(work, "port-%d" % port)
        procs.append(subprocess.Popen([sys.executable, SERVER, "--port", str(port), "--root", content,
                                       "--port-file", port_file, "--chunk", str(256 << 10)]))
        for _ in range(200):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
    return procs


def run_update(variant, archive_size, work):
    home = os.path.join(work, "home-" + variant)
    game = os.path.join(home, "cache", GAME)
    os.makedirs(os.path.join(home, "config", "Tarnholt Vexmor"))
    os.makedirs(game)
    # Version 1 installed; the other target's admin flag from an earlier run.
    with open(os.path.join(home, "config", "Tarnholt Vexmor", "settings.bin"), "wb") as f:
        f.write(b"\x00\x01" + (b"\x00" if variant == "mac" else b"\x01"))
    policy = os.path.join(work, "policy")
    with open(policy, "w") as f:
        f.write("com.example.TarnholtVexmor.update allow\n")
    env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
           "XDG_CACHE_HOME": os.path.join(home, "cache"), "PATH": "/usr/bin:/bin",
           "AUTHORIZATION_POLICY": policy}
    exe = os.path.join(DIST, "tarnholt-launcher" if variant == "mac" else "tarnholt-launcher-other")
    download = os.path.join(game, "updatedata.zip")

    started = time.monotonic()
    proc = subprocess.Popen([exe], env=env, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    t_request = t_downloaded = t_install = None
    usage = None
    while usage is None:
        pid, status, ru = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            usage = ru
            proc.returncode = os.waitstatus_to_exitcode(status)
            break
        now = time.monotonic()
        if t_request is None and os.path.exists(download):
            t_request = now
        if t_request is not None and t_downloaded is None and os.path.getsize(download) >= archive_size:
            t_downloaded = now
        if t_downloaded is not None and t_install is None and \
                any(name != "updatedata.zip" for name in os.listdir(game)):
            t_install = now
        time.sleep(0.005)
    ended = time.monotonic()
    err = proc.stderr.read().decode(errors="replace")
    rss_kib = usage.ru_maxrss
    with open(os.path.join(home, "config", "Tarnholt Vexmor", "settings.bin"), "rb") as f:
        recorded = f.read(2)
    if proc.returncode != 0 or recorded != b"\x00\x02" or None in (t_request, t_downloaded, t_install):
        sys.exit("the %s update did not complete: exit %s, settings %r\n%s" % (variant, proc.returncode,
                                                                             recorded, err))
    return {"rss_mib": rss_kib / 1024.0,
            "download_s": t_downloaded - t_request, "install_s": ended - t_install,
            "total_s": ended - started}


def timed(cmd):
    t = time.monotonic()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mib", type=int, default=256)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tarnholt-bench-")
    try:
        content = os.path.join(work, "content")
        os.makedirs(content)
        mac = os.path.join(content, "tarnholt_mac.zip")
        print("making a %d MiB archive ..." % args.mib, flush=True)
        files = make_archive(mac, args.mib)
        os.link(mac, os.path.join(content, "tarnholt_win.zip"))
        with open(os.path.join(content, "version.txt"), "w") as f:
            f.write("2")
        size = os.path.getsize(mac)
        print("archive: %.1f MiB, %d files" % (size / MIB, files))
        servers = start_servers(content, work)
        try:
            curl_s = timed(["curl", "-s", "-o", os.path.join(work, "curl.zip"),
                            "http://127.0.0.1:18080/tarnvex/tarnholt_mac.zip"])
            unzip_dir = os.path.join(work, "unzip")
            unzip_s = timed(["unzip", "-q", "-o", mac, "-d", unzip_dir])
            shutil.rmtree(unzip_dir)
            results = {v: run_update(v, size, work) for v in ("mac", "other")}
        finally:
            for p in servers:
                p.terminate()
                p.wait()
        print("curl download:  %7.1f MiB/s" % (size / MIB / curl_s))
        print("unzip install:  %7.2f s" % unzip_s)
        ok = True
        for v, r in results.items():
            rate = size / MIB / r["download_s"]
            print("%-6s launcher: peak RSS %5.1f MiB | download %7.1f MiB/s (%.2fx curl) | "
                  "install %6.2f s (%.2fx unzip) | whole run %.1f s" %
                  (v, r["rss_mib"], rate, rate / (size / MIB / curl_s), r["install_s"],
                   r["install_s"] / unzip_s, r["total_s"]))
            if r["rss_mib"] >= 32:
                ok = False
                print("  peak RSS is not under 32 MiB")
        return 0 if ok else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
