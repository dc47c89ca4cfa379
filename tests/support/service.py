#!/usr/bin/env python3
"""A stand-in for the update and feedback service, for the tests.

service.py DIR: serves plain HTTP on a free port of 127.0.0.1 and prints the port. Every POST is
appended to DIR/requests.jsonl (path, headers, raw body, decoded fields in order); the answer is
the bytes of DIR/answer as they stand, or a body without end when that file holds "@endless".
A TLS handshake against this port fails, as it does against any server without TLS.
"""
import http.server
import json
import os
import sys
import urllib.parse

DIR = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode("ascii", "replace")
        record = {
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body,
            "fields": urllib.parse.parse_qsl(body, keep_blank_values=True, encoding="utf-8"),
        }
        with open(os.path.join(DIR, "requests.jsonl"), "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")
        try:
            with open(os.path.join(DIR, "answer"), "rb") as f:
                answer = f.read()
        except FileNotFoundError:
            answer = b""
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Connection", "close")
        if answer == b"@endless":
            self.end_headers()
            chunk = b"x" * 65536
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
