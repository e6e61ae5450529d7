#!/usr/bin/env python3
"""A loopback HTTP server for the update check's tests.

Usage: version_server.py [CERT KEY]. Prints its port on the first line of standard output (and,
given a certificate and its key, the port of the same pages over TLS on the second), then serves
until killed:
  /newer /same /older      a VERSION body
  /notfound                404 with an HTML page
  /error                   500 with a version-like body
  /empty                   200 with no body
  /huge                    200 with 10 MB of digits and dots
  /endless                 200, chunked, with no length: 1 GiB of digits and dots, sent as fast as
                           the client takes it
  /hang                    accepts, reads the request and never answers
  /drip                    200 with a 64-byte version body, one byte every quarter second
  /redirect-hang           302 to /hang
  /redirect                302 to /newer
  /redirect-loop           302 to itself
  /downgrade               302 to /newer over plain http
"""
import http.server
import socketserver
import ssl
import sys
import threading
import time

BODIES = {
    "/newer": (200, "text/plain", b"1.3.0\n"),
    "/same": (200, "text/plain", b"1.2.9\n"),
    "/older": (200, "text/plain", b"1.2.8\n"),
    "/notfound": (404, "text/html", b"<html><body><h1>404 Not Found</h1><p>9.9.9</p></body></html>\n"),
    "/error": (500, "text/plain", b"9.9.9\n"),
    "/empty": (200, "text/plain", b""),
}

REDIRECTS = {"/redirect": "/newer", "/redirect-loop": "/redirect-loop", "/redirect-hang": "/hang"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/hang":
            threading.Event().wait()
            return
        if self.path in REDIRECTS:
            self.send_response(302)
            self.send_header("Location", REDIRECTS[self.path])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/drip":
            body = b"1.3.0" + b" " * 58 + b"\n"
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                for byte in body:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(0.25)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if self.path == "/endless":
            # Large chunks, so that the answer comes faster than a client that keeps up with
            # it chunk by chunk could take it.
            chunk = b"1.2.3." * (1 << 18)
            frame = b"%x\r\n" % len(chunk) + chunk + b"\r\n"
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                for _ in range((1 << 30) // len(chunk)):
                    self.wfile.write(frame)
                self.wfile.write(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if self.path == "/huge":
            chunk = b"1.2.3." * 1024
            total = 10 * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(total))
            self.end_headers()
            sent = 0
            try:
                while sent < total:
                    part = chunk[: total - sent]
                    self.wfile.write(part)
                    sent += len(part)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        status, kind, body = BODIES.get(self.path, (404, "text/html", b"<html>no such page</html>"))
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    REDIRECTS["/downgrade"] = "http://127.0.0.1:%d/newer" % server.server_address[1]
    if len(sys.argv) == 3:
        secure = Server(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        print(secure.server_address[1], flush=True)
        threading.Thread(target=secure.serve_forever, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
