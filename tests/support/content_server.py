#!/usr/bin/env python3
"""A small content server for the launcher's tests and demo.

Serves the files of --root under /tarnvex/ over HTTP/1.0 on loopback, and can
misbehave on purpose: answer every request with another status, leave out
Content-Length or announce more than it sends, drop the connection in the
middle of a body a given number of times, or stop listening after the first
body it dropped. Every request line is appended to --log.

Files are served as a web server serves them: with an ETag and a
Last-Modified, Accept-Ranges: bytes, and the rest of a file from a byte on
(Range: bytes=N-) as a 206 when If-Range still names the file. For the
faults a web server does not make it can cut a body at chosen bytes of the
file, answer a range with something else, or give the file a new validator
with every answer. After each answer the log gets a line "  -> STATUS BYTES"
with the bytes of body it sent.

Beside each archive it serves the archive's signed statement (its name with
".sig"): a file of that name in --root when there is one, or else one made
with scripts/sign-update and --key for the version that version.txt names.
With --unsigned there is none, unless --root holds it.
"""
import argparse
import email.utils
import http.server
import io
import os
import re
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
    ap.add_argument("--drop-after", type=int, default=1024, help="the byte of the file a dropped body stops at")
    ap.add_argument("--chunk", type=int, default=64 * 1024)
    ap.add_argument("--delay", type=float, default=0.0, help="seconds to wait between chunks")
    ap.add_argument("--sendfile", action="store_true",
                    help="send a whole file with sendfile, as a web server does, not chunk by chunk")
    ap.add_argument("--cut-at", type=int, action="append", default=[],
                    help="drop the connection once a body has sent the file up to this byte; each cut happens once")
    ap.add_argument("--range-answer", default="rest",
                    choices=["rest", "whole", "416", "wrong-start", "wrong-total", "other-bytes"],
                    help="what a request for the rest of a file gets: the rest (206), the whole file (200), "
                         "416, a 206 whose Content-Range starts a byte late or names another length, or "
                         "one that fits but holds other bytes (each byte inverted)")
    ap.add_argument("--changing-validator", action="store_true",
                    help="a new ETag and Last-Modified with every answer, as if the file changed each time")
    ap.add_argument("--no-validator", action="store_true", help="send neither ETag nor Last-Modified")
    ap.add_argument("--no-accept-ranges", action="store_true", help="do not send Accept-Ranges: bytes")
    ap.add_argument("--key", default=TEST_KEY, help="the private key that signs the statements it makes")
    ap.add_argument("--unsigned", action="store_true", help="make no statements")
    ap.add_argument("--busy-statements", type=int, default=0,
                    help="answer this many requests for a statement with 503 Service Unavailable")
    args = ap.parse_args()
    statements = Statements(args.root, args.key)

    state = {"drops_left": args.drop_times, "cuts": sorted(set(args.cut_at)), "answers": 0,
             "busy_left": args.busy_statements}
    lock = threading.Lock()

    def validators(path):
        """The file's ETag and Last-Modified, as nginx makes them."""
        st = os.stat(path)
        mtime = int(st.st_mtime)
        if args.changing_validator:
            with lock:
                state["answers"] += 1
                mtime += state["answers"]
        return f'"{mtime:x}-{st.st_size:x}"', email.utils.formatdate(mtime, usegmt=True)

    def rest_asked(headers, etag, modified):
        """The byte a request asks the rest of the file from, or None when it
        asks for the whole (no range of the form bytes=N-, or an If-Range
        that no longer names the file)."""
        m = re.fullmatch(r"bytes=(\d+)-", (headers.get("Range") or "").strip())
        if not m:
            return None
        if_range = headers.get("If-Range")
        if if_range is not None and if_range.strip() not in (etag, modified):
            return None
        return int(m.group(1))

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, fmt, *a):
            pass

        def log_sent(self, status, sent):
            if args.log:
                with lock, open(args.log, "a") as f:
                    f.write(f"  -> {status} {sent}\n")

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
            # A statement made here is sent whole, as a page.
            etag, modified = validators(path) if made is None else (None, None)
            start = rest_asked(self.headers, etag, modified) if made is None else None
            if start is not None and args.range_answer == "whole":
                start = None
            if start is not None and (start >= size or args.range_answer == "416"):
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{size}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                self.log_sent(416, 0)
                return
            status = args.status or (200 if start is None else 206)
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            if not args.no_accept_ranges and made is None:
                self.send_header("Accept-Ranges", "bytes")
            if not args.no_validator and made is None:
                self.send_header("ETag", etag)
                self.send_header("Last-Modified", modified)
            if start is not None:
                first = start + 1 if args.range_answer == "wrong-start" else start
                complete = size + 1 if args.range_answer == "wrong-total" else size
                self.send_header("Content-Range", f"bytes {first}-{size - 1}/{complete}")
            start = start or 0
            if not args.no_content_length:
                extra = args.extra_length if size > args.drop_after else 0
                self.send_header("Content-Length", str(size - start + extra))
            self.end_headers()
            drop = False
            with lock:
                if state["drops_left"] > 0 and size > args.drop_after:
                    state["drops_left"] -= 1
                    drop = True
                # The first cut this body would pass, taken for good.
                cut = next((c for c in state["cuts"] if start < c < size), None)
                if cut is not None:
                    state["cuts"].remove(cut)
            # A dropped body stops at the same byte of the file every time,
            # however far into it a request asks to start.
            end = max(start, args.drop_after) if drop else size
            if cut is not None:
                end = min(end, cut)
                drop = True
            sent = 0
            try:
                with io.BytesIO(made) if made is not None else open(path, "rb") as f:
                    f.seek(start)
                    if args.sendfile and made is None and not drop and not args.delay:
                        self.wfile.flush()
                        sent = self.connection.sendfile(f)
                        return
                    while start + sent < end:
                        data = f.read(min(args.chunk, end - start - sent))
                        if not data:
                            break
                        if start > 0 and args.range_answer == "other-bytes":
                            data = bytes(b ^ 0xFF for b in data)
                        self.wfile.write(data)
                        sent += len(data)
                        if args.delay:
                            self.wfile.flush()
                            threading.Event().wait(args.delay)
                self.wfile.flush()
            except OSError:
                # The client went away: what it was sent is logged all the same.
                self.close_connection = True
                return
            finally:
                self.log_sent(status, sent)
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
