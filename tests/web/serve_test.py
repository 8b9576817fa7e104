#!/usr/bin/python3
"""The page server's answers: what it serves, what it refuses, and how it holds up
against clients that send slowly or too many at once."""
import contextlib
import io
import os
import socket
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web"))
import serve  # noqa: E402


def ask(port, request, timeout=5.0):
    """Sends a raw request; returns (status, headers, body) of the answer, or None when
    the connection was closed without one."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
        connection.sendall(request.encode("latin-1"))
        answer = b""
        while chunk := connection.recv(65536):
            answer += chunk
    if not answer:
        return None
    head, _, body = answer.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:])
    return int(lines[0].split()[1]), headers, body


def get(port, path, method="GET"):
    return ask(port, f"{method} {path} HTTP/1.0\r\n\r\n")


class ServerCase(unittest.TestCase):
    WORKERS = 4
    QUEUED = 4
    HEAD_SECONDS = 0.5

    def setUp(self):
        self.stderr = io.StringIO()
        self._quiet = contextlib.redirect_stderr(self.stderr)
        self._quiet.__enter__()
        top = tempfile.TemporaryDirectory(prefix="sandglass-serve-")
        self.addCleanup(top.cleanup)
        self.page = os.path.join(top.name, "page")
        outside = os.path.join(top.name, "outside")
        for folder in (self.page, outside, f"{self.page}/sub", f"{self.page}/empty"):
            os.mkdir(folder)
        files = {f"{self.page}/index.html": "<p>page</p>", f"{self.page}/page.js": "go();",
                 f"{self.page}/sub/index.html": "<p>sub</p>", f"{outside}/secret": "secret"}
        for path, text in files.items():
            with open(path, "w") as f:
                f.write(text)
        os.symlink(f"{outside}/secret", f"{self.page}/link-out")
        os.symlink("../outside", f"{self.page}/folder-out")
        os.symlink("page.js", f"{self.page}/link-in")
        os.symlink(f"{outside}/secret", f"{self.page}/sub/index.html.out")
        os.mkfifo(f"{self.page}/fifo")
        self.server = serve.make_server(self.page, workers=self.WORKERS, queued=self.QUEUED,
                                        head_seconds=self.HEAD_SECONDS, io_seconds=1.0)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        self._quiet.__exit__(None, None, None)
        self.assertEqual(self.stderr.getvalue(), "", "the server wrote on stderr")


class WhatIsServed(ServerCase):
    def test_paths(self):
        cases = [
            ("/", 200, b"<p>page</p>"),
            ("/index.html", 200, b"<p>page</p>"),
            ("/page.js?v=2#x", 200, b"go();"),
            ("/link-in", 200, b"go();"),  # a link that stays inside
            ("/sub/", 200, b"<p>sub</p>"),
            ("/sub", 301, b""),
            ("/empty/", 404, None),  # a folder without index.html: no listing
            ("/empty", 301, b""),
            ("/link-out", 404, None),
            ("/folder-out/secret", 404, None),
            ("/folder-out/", 404, None),
            ("/sub/index.html.out", 404, None),
            ("/fifo", 404, None),
            ("/missing", 404, None),
            ("/../outside/secret", 404, None),
            ("/%2e%2e/outside/secret", 404, None),
            ("/..%2foutside%2fsecret", 404, None),
            ("/sub/../../outside/secret", 404, None),
            ("//etc/passwd", 404, None),
            ("/%00", 400, None),
            ("/page.js%00.html", 400, None),
            ("/%ff%fe", 400, None),
            ("page.js", 400, None),
        ]
        for path, status, body in cases:
            with self.subTest(path=path):
                answer = get(self.port, path)
                self.assertIsNotNone(answer)
                self.assertEqual(answer[0], status)
                if body is not None:
                    self.assertEqual(answer[2], body)
                if status != 200:
                    self.assertNotIn(b"secret", answer[2])
                    self.assertNotIn(b"index.html", answer[2])

    def test_headers_and_head(self):
        status, headers, body = get(self.port, "/page.js")
        self.assertEqual((status, body), (200, b"go();"))
        self.assertEqual(headers["Content-Type"], "text/javascript")
        self.assertEqual(get(self.port, "/")[1]["Content-Type"], "text/html")
        self.assertEqual(headers["Content-Length"], "5")
        self.assertEqual(headers["Cross-Origin-Opener-Policy"], "same-origin")
        self.assertEqual(headers["Cross-Origin-Embedder-Policy"], "require-corp")
        self.assertEqual(get(self.port, "/sub", "GET")[1]["Location"], "/sub/")
        status, headers, body = get(self.port, "/page.js", "HEAD")
        self.assertEqual((status, headers["Content-Length"], body), (200, "5", b""))

    def test_precompressed_copies_go_to_clients_that_accept_them(self):
        for name, text in (("big.wasm", "plain"), ("big.wasm.br", "BR"), ("big.wasm.gz", "GZ"),
                           ("other.wasm", "other"), ("gz-only.js", "js"),
                           ("gz-only.js.gz", "JSGZ")):
            with open(f"{self.page}/{name}", "w") as f:
                f.write(text)
        # A copy that leads outside the folder is never sent.
        os.symlink(os.path.join(os.path.dirname(self.page), "outside", "secret"),
                   f"{self.page}/other.wasm.br")
        cases = [
            ("/big.wasm", "", b"plain", None),
            ("/big.wasm", "identity", b"plain", None),
            ("/big.wasm", "gzip, deflate", b"GZ", "gzip"),
            ("/big.wasm", "gzip, deflate, br", b"BR", "br"),
            ("/big.wasm", "BR;q=0.5", b"BR", "br"),
            ("/big.wasm", "br;q=0, gzip", b"GZ", "gzip"),
            ("/big.wasm", "*", b"BR", "br"),
            ("/gz-only.js", "br, gzip", b"JSGZ", "gzip"),
            ("/other.wasm", "br", b"other", None),
        ]
        for path, accept, body, encoding in cases:
            with self.subTest(path=path, accept=accept):
                status, headers, got = ask(
                    self.port, f"GET {path} HTTP/1.0\r\nAccept-Encoding: {accept}\r\n\r\n")
                self.assertEqual((status, got, headers.get("Content-Encoding")),
                                 (200, body, encoding))
                self.assertEqual(headers["Content-Length"], str(len(body)))
                self.assertEqual(headers["Content-Type"], serve.PageHandler.extensions_map[
                    os.path.splitext(path)[1]])
                if path != "/other.wasm":
                    self.assertEqual(headers["Vary"], "Accept-Encoding")


class SlowAndMany(ServerCase):
    def test_a_silent_client_is_dropped(self):
        started = time.monotonic()
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as connection:
            self.assertEqual(connection.recv(100), b"")
        self.assertLess(time.monotonic() - started, 5)

    def test_a_trickling_client_is_dropped_at_the_deadline(self):
        started = time.monotonic()
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as connection:
            connection.settimeout(0.1)
            request = b"GET / HTTP/1.0\r\nX-Slow: " + b"a" * 100
            try:
                for byte in request:
                    connection.send(bytes([byte]))
                    with contextlib.suppress(socket.timeout):
                        if connection.recv(100) == b"":
                            break
            except OSError:  # reset by the server
                pass
        self.assertLess(time.monotonic() - started, 5)

    def test_threads_stay_bounded_and_the_page_is_served_after(self):
        before = threading.active_count()
        held = [socket.create_connection(("127.0.0.1", self.port)) for _ in range(200)]
        try:
            time.sleep(0.2)
            self.assertLessEqual(threading.active_count(), before)
            # Those beyond the pool and its queue are told so at once; which ones
            # they are depends on how fast the workers drop the silent ones.
            refused = 0
            for connection in held:
                connection.settimeout(0.05)
                with contextlib.suppress(OSError):
                    refused += connection.recv(100).startswith(b"HTTP/1.0 503")
            self.assertGreater(refused, 0)
        finally:
            for connection in held:
                connection.close()
        deadline = time.monotonic() + 10
        while (answer := get(self.port, "/")) is None or answer[0] != 200:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)
        self.assertEqual(answer[2], b"<p>page</p>")


if __name__ == "__main__":
    unittest.main()
