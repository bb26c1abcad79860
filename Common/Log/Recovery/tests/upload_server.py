#!/usr/bin/env python3
"""Report page for the upload tests: records every request and answers as the mode says.

Usage: upload_server.py FOLDER MODE   (MODE: ok, error or stall)
Prints the port it listens on (127.0.0.1 only), then "stalled" each time a request is held.
Each request is stored as FOLDER/<n>.head (request line and headers) and FOLDER/<n>.body.
"""
import http.server
import os
import sys
import threading

folder, mode = sys.argv[1], sys.argv[2]
lock = threading.Lock()
count = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        if mode == "stall":
            print("stalled", flush=True)
            threading.Event().wait()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with lock:
            n = count[0]
            count[0] += 1
        with open(os.path.join(folder, "%d.body" % n), "wb") as out:
            out.write(body)
        with open(os.path.join(folder, "%d.head" % n), "w") as out:
            out.write(self.requestline + "\n")
            for name, value in self.headers.items():
                out.write("%s: %s\n" % (name, value))
        status = 500 if mode == "error" else 200
        answer = b"OK" if status == 200 else b"Server error"
        self.send_response(status)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
