"""How the test servers start: listen, say so in one line when they cannot,
and write the port they got where whoever started them waits for it."""
import errno
import os
import socketserver
import sys


def add_listening_arguments(parser):
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", help="write the port here once listening")


def listen(base, handler, args, name):
    """A server of class `base` listening on args.host and args.port, each
    connection on a thread of its own; or None once the reason is on
    standard error."""

    class Server(socketserver.ThreadingMixIn, base):
        daemon_threads = True
        allow_reuse_address = True

    try:
        server = Server((args.host, args.port), handler)
    except OSError as e:
        # One line that names the port, at once: whoever started us must not
        # wait for a port file that never comes, nor read a traceback.
        reason = "already in use" if e.errno == errno.EADDRINUSE else e.strerror
        print(f"{name}: cannot listen on {args.host} port {args.port}: {reason}", file=sys.stderr)
        return None
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(server.server_address[1]))
        os.replace(tmp, args.port_file)
    return server
