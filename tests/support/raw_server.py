#!/usr/bin/env python3
"""A content server that sends exactly the bytes it is given, for the tests of
what the launcher makes of a server's answers, malformed ones included.

For a request of /tarnvex/NAME the n-th answer is the file NAME.n of
--answers, sent byte for byte, after which the connection is closed; when
there is no NAME.n the last one there is sent again. A name without any
answer gets the connection closed unanswered. Every request line and its
headers are appended to --log.
"""
import argparse
import os
import socketserver
import sys
import threading

from listening import add_listening_arguments, listen


def main():
    ap = argparse.ArgumentParser()
    add_listening_arguments(ap)
    ap.add_argument("--answers", required=True)
    ap.add_argument("--log")
    args = ap.parse_args()

    asked = {}
    lock = threading.Lock()

    def answer(name):
        with lock:
            n = asked[name] = asked.get(name, 0) + 1
        while n > 0:
            path = os.path.join(args.answers, f"{name}.{n}")
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    return f.read()
            n -= 1
        return None

    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 65536:
                data = self.request.recv(4096)
                if not data:
                    return
                head += data
            lines = head.split(b"\r\n\r\n")[0].decode("latin-1").split("\r\n")
            if args.log:
                with lock, open(args.log, "a") as f:
                    f.write(lines[0] + "\n")
                    for line in lines[1:]:
                        f.write("  " + line + "\n")
            target = lines[0].split(" ")[1] if lines[0].count(" ") >= 2 else ""
            name = os.path.basename(target)
            reply = answer(name) if target == "/tarnvex/" + name and name else None
            if reply is not None:
                self.request.sendall(reply)
            self.request.shutdown(2)

    server = listen(socketserver.TCPServer, Handler, args, "raw_server.py")
    if server is None:
        return 1
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
