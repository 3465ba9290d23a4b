#!/usr/bin/env python3
"""A small content server for the launcher's tests and demo.

Serves the files of --root under /tarnvex/ over HTTP/1.0 on loopback, and can
misbehave on purpose: answer every request with another status, leave out
Content-Length or announce more than it sends, drop the connection in the
middle of a body a given number of times, or stop listening after the first
body it dropped. Every request line is appended to --log.
"""
import argparse
import http.server
import os
import sys
import threading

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
    args = ap.parse_args()

    state = {"drops_left": args.drop_times}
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
            if path is None or not os.path.isfile(path):
                body = b"<html><body>Not Found</body></html>"
                self.send_response(args.status or 404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            size = os.path.getsize(path)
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
            with open(path, "rb") as f:
                if args.sendfile and not drop and not args.delay:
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
