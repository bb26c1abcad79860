#!/usr/bin/env python3
"""Local HTTP server that records what reaches it: serves nothing (404 to every GET) and takes every POST.

Usage: record_http_server.py FOLDER. Writes its port into FOLDER/port, one line per request into
FOLDER/requests.txt ("METHOD PATH LENGTH ID", ID being the request's "ID" header or "-") and each
POST body into FOLDER/post-N.bin. Listens on
127.0.0.1 only and stops when its standard input closes.
"""
import http.server
import os
import sys
import threading

lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        with lock:
            folder = self.server.folder
            with open(os.path.join(folder, "requests.txt"), "a") as log:
                log.write("%s %s %d %s\n" % (self.command, self.path, len(body), self.headers.get("ID", "-")))
            if self.command == "POST":
                self.server.posts += 1
                with open(os.path.join(folder, "post-%d.bin" % self.server.posts), "wb") as out:
                    out.write(body)

    def answer(self, code):
        self.send_response(code)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        self.record(b"")
        self.answer(404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if not length and self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            chunks = []
            while True:
                size = int(self.rfile.readline().strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
            body = b"".join(chunks)
        self.record(body)
        self.answer(200)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.folder = sys.argv[1]
    server.posts = 0
    with open(os.path.join(server.folder, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(os.path.join(server.folder, "port.tmp"), os.path.join(server.folder, "port"))

    def watch():
        sys.stdin.read()
        server.shutdown()

    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
