#!/usr/bin/python3
"""Serves the demo's page from a build folder on 127.0.0.1, with the headers that
cross-origin isolation needs (the page's threads share memory only when isolated).

Prints the page's address on its first line, then serves until interrupted.

Only regular files inside the page folder are served: links are resolved and must
stay inside it, a folder gives its index.html and never a listing, and a path that
cannot name a file (a NUL, bytes that are not UTF-8) gives 400. A fixed pool of
threads serves the connections; a client gets a few seconds to send its request
and to take each piece of the answer, and connections beyond what the pool and its
queue hold are refused with 503 at once. A file with FILE.br or FILE.gz beside it
(web/compress.py) goes compressed, with Content-Encoding, to a client that accepts it.
"""
import argparse
import email.utils
import http.server
import io
import mimetypes
import os
import queue
import stat
import sys
import threading
import time
import urllib.parse

WORKERS = 16  # a browser opens six connections to one host; the page needs a handful
QUEUED = 64  # connections accepted and waiting for a worker
HEAD_SECONDS = 5.0  # from the connection's acceptance to the end of its headers
IO_SECONDS = 10.0  # for each read or write on the connection


class BadPath(Exception):
    """The request's path cannot name a file (answered with 400)."""


def page_file(root, url_path):
    """The real path of the regular file inside `root` (itself a real path) that
    `url_path` names, "redirect" when it names a folder without its closing slash,
    or None when there is no such file. Raises BadPath when the path is malformed."""
    path = urllib.parse.urlsplit(url_path).path
    try:
        text = urllib.parse.unquote(path, errors="strict")
    except UnicodeDecodeError:
        raise BadPath("not UTF-8") from None
    if not text.startswith("/") or "\0" in text:
        raise BadPath("not an absolute path")
    parts = [part for part in text.split("/") if part not in ("", ".")]
    if ".." in parts:
        return None
    real = os.path.realpath(os.path.join(root, *parts))
    if os.path.isdir(real):
        if not text.endswith("/"):
            return "redirect" if _inside(root, real) else None
        real = os.path.realpath(os.path.join(real, "index.html"))
    if not _inside(root, real):
        return None
    try:
        if not stat.S_ISREG(os.stat(real).st_mode):
            return None
    except OSError:
        return None
    return real


def _inside(root, real):
    return real == root or real.startswith(root.rstrip(os.sep) + os.sep)


# Copies that web/compress.py writes beside the large files, the smaller first.
PRECOMPRESSED = (("br", ".br"), ("gzip", ".gz"))


def accepted_encodings(header):
    """The content codings that an Accept-Encoding header allows (q above 0), lower case."""
    accepted = set()
    for item in header.split(","):
        name, _, parameters = item.partition(";")
        name = name.strip().lower()
        quality = 1.0
        for parameter in parameters.split(";"):
            key, _, value = parameter.partition("=")
            if key.strip().lower() == "q":
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        if name and quality > 0:
            accepted.add(name)
    if "*" in accepted:
        accepted.update(encoding for encoding, _ in PRECOMPRESSED)
    return accepted


class _DeadlineReader(io.RawIOBase):
    """Reads the connection with each wait cut to what is left of one deadline, so
    that a client sending a byte now and then cannot hold a worker. Past the deadline
    it still takes what has already arrived."""

    def __init__(self, connection, deadline):
        self._connection = connection
        self._deadline = deadline

    def readable(self):
        return True

    def readinto(self, buffer):
        left = self._deadline - time.monotonic()
        self._connection.settimeout(min(max(left, 0.0), IO_SECONDS))
        try:
            return self._connection.recv_into(buffer)
        except BlockingIOError:
            raise TimeoutError("the request was not sent in time") from None


class PageHandler(http.server.BaseHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }
    root = "/nonexistent"  # set per server by make_server
    head_seconds = HEAD_SECONDS
    io_seconds = IO_SECONDS

    def __init__(self, request, client_address, server, accepted=None):
        self._accepted = time.monotonic() if accepted is None else accepted
        super().__init__(request, client_address, server)

    def setup(self):
        super().setup()
        deadline = self._accepted + self.head_seconds
        self.rfile = io.BufferedReader(_DeadlineReader(self.connection, deadline))

    def handle(self):
        try:
            super().handle()
        except OSError:  # a client that went away or timed out: nothing to answer
            self.close_connection = True

    def do_GET(self):
        self._answer(send_body=True)

    def do_HEAD(self):
        self._answer(send_body=False)

    def _answer(self, send_body):
        self.connection.settimeout(self.io_seconds)
        try:
            path = page_file(self.root, self.path)
        except BadPath:
            self.send_error(400, "Bad path")
            return
        if path is None:
            self.send_error(404, "File not found")
            return
        if path == "redirect":
            self.send_response(301)
            self.send_header("Location", urllib.parse.urlsplit(self.path).path + "/")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        try:
            # No waiting on a FIFO swapped in since the check, and regular files only.
            file = open(os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW), "rb")
        except OSError:
            self.send_error(404, "File not found")
            return
        encoding, sent = self._precompressed(path)
        if encoding:
            try:
                file.close()
                file = open(os.open(sent, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW), "rb")
            except OSError:
                self.send_error(404, "File not found")
                return
        with file:
            info = os.fstat(file.fileno())
            if not stat.S_ISREG(info.st_mode):
                self.send_error(404, "File not found")
                return
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            if encoding:
                self.send_header("Content-Encoding", encoding)
            if encoding or any(os.path.isfile(path + suffix) for _, suffix in PRECOMPRESSED):
                self.send_header("Vary", "Accept-Encoding")
            self.send_header("Content-Length", str(info.st_size))
            self.send_header("Last-Modified", email.utils.formatdate(info.st_mtime, usegmt=True))
            self.end_headers()
            if send_body:
                while chunk := file.read(1 << 16):
                    self.wfile.write(chunk)

    def _precompressed(self, path):
        """(encoding, file) of the best precompressed copy beside `path` that the client
        accepts (FILE.br, then FILE.gz, regular files inside the folder), else (None, path)."""
        accepted = accepted_encodings(self.headers.get("Accept-Encoding", ""))
        for encoding, suffix in PRECOMPRESSED:
            if encoding in accepted:
                copy = os.path.realpath(path + suffix)
                if _inside(self.root, copy) and os.path.isfile(copy):
                    return encoding, copy
        return None, path

    def guess_type(self, path):
        ext = os.path.splitext(path)[1].lower()
        known = self.extensions_map.get(ext) or mimetypes.guess_type(path)[0]
        return known or "application/octet-stream"

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):  # one quiet server
        pass


class PageServer(http.server.HTTPServer):
    """Serves connections on a fixed pool of worker threads fed by a bounded queue."""

    request_queue_size = 128  # the listen backlog

    def __init__(self, address, handler, workers=WORKERS, queued=QUEUED):
        super().__init__(address, handler)
        self._waiting = queue.Queue(maxsize=queued)
        self._workers = [threading.Thread(target=self._work, daemon=True) for _ in range(workers)]
        for worker in self._workers:
            worker.start()

    def process_request(self, request, client_address):
        try:
            self._waiting.put_nowait((request, client_address, time.monotonic()))
        except queue.Full:
            self._refuse(request)

    def _refuse(self, request):
        try:
            request.setblocking(False)
            request.send(b"HTTP/1.0 503 Service Unavailable\r\nContent-Length: 0\r\n"
                         b"Connection: close\r\n\r\n")
        except OSError:
            pass
        self.shutdown_request(request)

    def _work(self):
        while (item := self._waiting.get()) is not None:
            request, client_address, accepted = item
            try:
                # The time waited in the queue counts against the client's deadline.
                self.RequestHandlerClass(request, client_address, self, accepted)
            except Exception:
                self.handle_error(request, client_address)
            finally:
                self.shutdown_request(request)

    def server_close(self):
        super().server_close()
        for _ in self._workers:
            self._waiting.put(None)
        for worker in self._workers:
            worker.join()


def make_server(folder, port=0, workers=WORKERS, queued=QUEUED, head_seconds=HEAD_SECONDS,
                io_seconds=IO_SECONDS):
    """A server for `folder` on 127.0.0.1:`port` (0: a free port), its workers started.
    The caller serves it (serve_forever) and ends it with shutdown() and server_close()."""
    handler = type("FolderHandler", (PageHandler,), {
        "root": os.path.realpath(folder),
        "head_seconds": head_seconds,
        "io_seconds": io_seconds,
    })
    return PageServer(("127.0.0.1", port), handler, workers, queued)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="the page folder (page/ of the web build)")
    parser.add_argument("--port", type=int, default=0, help="port (default: a free one)")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        sys.exit(f"serve: no page in '{args.folder}' (build it with ./sandglass.sh web)")
    try:
        server = make_server(args.folder, args.port)
    except OSError as error:
        sys.exit(f"serve: cannot listen on 127.0.0.1:{args.port}: {error.strerror}")
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
