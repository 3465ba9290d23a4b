#!/usr/bin/env python3
"""A small content server for the launcher's tests and demo.

Serves the files of --root under /tarnvex/ over HTTP/1.0 on loopback, and can
misbehave on purpose: answer every request with another status, leave out
Content-Length or announce more than it sends, drop the connection in the
middle of a body a given number of times, or stop listening after the first
body it dropped. Every request line is appended to --log.

Beside each archive it serves the archive's signed statement (its name with
".sig"): a file of that name in --root when there is one, or else one made
with scripts/sign-update and --key for the version that version.txt names.
With --unsigned there is none, unless --root holds it.
"""
import argparse
import http.server
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SIGN_UPDATE = os.path.join(HERE, "..", "..", "scripts", "sign-update")
TEST_KEY = os.path.join(HERE, "test-update-key", "update-key.pem")


class Statements:
    """Statements made for the archives in root, signed with key, each made
    again when its archive or the version changes."""

    def __init__(self, root, key):
        self.root = root
        self.key = key
        self.lock = threading.Lock()
        self.made = {}  # archive path -> (what it was made from, the statement)

    def made_for(self, archive):
        """A statement for archive, or None when there is no archive or no
        whole version to sign."""
        try:
            with open(os.path.join(self.root, "version.txt")) as f:
                version = int(f.read().strip())
            st = os.stat(archive)
        except (OSError, ValueError):
            return None
        source = (version, st.st_size, st.st_mtime_ns, st.st_ino)
        with self.lock:
            known = self.made.get(archive)
            if known and known[0] == source:
                return known[1]
            work = tempfile.mkdtemp(prefix="statement-")
            try:
                # sign-update writes beside the archive: a link to it in a
                # folder of our own keeps the served folder as the test made it.
                link = os.path.join(work, os.path.basename(archive))
                os.symlink(os.path.abspath(archive), link)
                subprocess.run(["bash", SIGN_UPDATE, link, str(version), self.key], check=True,
                               stdout=subprocess.DEVNULL)
                with open(link + ".sig", "rb") as f:
                    statement = f.read()
            finally:
                shutil.rmtree(work, ignore_errors=True)
            self.made[archive] = (source, statement)
            return statement


from listening import add_listening_arguments, listen


def main():
    ap = argparse.ArgumentParser()
    add_listening_arguments(ap)
    ap.add_argument("--root", required=True)
    ap.add_argument("--log")
    ap.add_argument("--status", type=int, default=None, help="answer every request with this status")
    ap.add_argument("--no-content-length", action="store_true")
    ap.add_argument("--extra-length", type=int, default=0, help="announce this many bytes more than a file of over --drop-after bytes has")
    ap.add_argument("--stop-listening", action="store_true",
                    help="after the first dropped body, refuse every new connection")
    ap.add_argument("--drop-times", type=int, default=0, help="drop this many file bodies part-way")
    ap.add_argument("--drop-after", type=int, default=1024, help="bytes of body sent before a drop")
    ap.add_argument("--chunk", type=int, default=64 * 1024)
    ap.add_argument("--delay", type=float, default=0.0, help="seconds to wait between chunks")
    ap.add_argument("--sendfile", action="store_true",
                    help="send a whole file with sendfile, as a web server does, not chunk by chunk")
    ap.add_argument("--key", default=TEST_KEY, help="the private key that signs the statements it makes")
    ap.add_argument("--unsigned", action="store_true", help="make no statements")
    ap.add_argument("--busy-statements", type=int, default=0,
                    help="answer this many requests for a statement with 503 Service Unavailable")
    args = ap.parse_args()
    statements = Statements(args.root, args.key)

    state = {"drops_left": args.drop_times, "busy_left": args.busy_statements}
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, fmt, *a):
            pass

        def do_GET(self):
            if args.log:
                with lock, open(args.log, "a") as f:
                    f.write(self.requestline + "\n")
                    for k, v in self.headers.items():
                        f.write(f"  {k}: {v}\n")
            prefix = "/tarnvex/"
            name = self.path[len(prefix):] if self.path.startswith(prefix) else None
            path = os.path.join(args.root, name) if name and "/" not in name and name not in (".", "..") else None
            busy = False
            if name and name.endswith(".sig"):
                with lock:
                    busy = state["busy_left"] > 0
                    state["busy_left"] -= busy
            if busy:
                self.send_response(503)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            made = None
            if path is not None and not os.path.exists(path) and path.endswith(".sig") and not args.unsigned:
                made = statements.made_for(path[:-len(".sig")])
            if made is None and (path is None or not os.path.isfile(path)):
                body = b"<html><body>Not Found</body></html>"
                self.send_response(args.status or 404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            size = len(made) if made is not None else os.path.getsize(path)
            self.send_response(args.status or 200)
            self.send_header("Content-Type", "application/octet-stream")
            if not args.no_content_length:
                extra = args.extra_length if size > args.drop_after else 0
                self.send_header("Content-Length", str(size + extra))
            self.end_headers()
            drop = False
            with lock:
                if state["drops_left"] > 0 and size > args.drop_after:
                    state["drops_left"] -= 1
                    drop = True
            sent = 0
            with io.BytesIO(made) if made is not None else open(path, "rb") as f:
                if args.sendfile and made is None and not drop and not args.delay:
                    self.wfile.flush()
                    self.connection.sendfile(f)
                    return
                while True:
                    want = args.chunk
                    if drop:
                        want = min(want, args.drop_after - sent)
                        if want <= 0:
                            break
                    data = f.read(want)
                    if not data:
                        break
                    self.wfile.write(data)
                    sent += len(data)
                    if args.delay:
                        self.wfile.flush()
                        threading.Event().wait(args.delay)
            self.wfile.flush()
            if drop and args.stop_listening and not state.get("stopped"):
                state["stopped"] = True
                # Close the listening socket before this connection ends, so
                # the client's next attempt is refused.
                server.shutdown()
                server.server_close()
            if drop:
                # Cut the connection short: the client must see a lost body.
                self.connection.shutdown(2)

    server = listen(http.server.HTTPServer, Handler, args, "content_server.py")
    if server is None:
        return 1
    try:
        server.serve_forever(poll_interval=0.05 if args.stop_listening else 0.5)
        if args.stop_listening:
            threading.Event().wait()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
