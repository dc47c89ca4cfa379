#!/usr/bin/env python3
"""A stand-in for the update and feedback service, for the tests.

service.py DIR: serves plain HTTP on a free port of 127.0.0.1 and prints the port. Every POST is
appended to DIR/requests.jsonl (path, headers, raw body, decoded fields in order); the answer is
the bytes of DIR/answer as they stand. Three answers misbehave instead:
  "@endless"  a body without end, as fast as the client takes it;
  "@trickle"  the headers, then a body of one byte every 100 ms, without end;
  "@silent"   nothing at all: the request is read and the connection held open.
Each of them ends only when the client hangs up, which is then appended to DIR/hangups as one
line: "endless", "trickle <bytes of body sent>" or "silent".
A TLS handshake against this port fails, as it does against any server without TLS.
"""
import http.server
import json
import os
import sys
import time
import urllib.parse

DIR = sys.argv[1]


def hung_up(what):
    with open(os.path.join(DIR, "hangups"), "a", encoding="utf-8") as log:
        log.write(what + "\n")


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
        if answer == b"@silent":
            self.connection.settimeout(300)
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            hung_up("silent")
            return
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
                hung_up("endless")
                return
        if answer == b"@trickle":
            self.end_headers()
            sent = 0
            try:
                while True:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    sent += 1
                    time.sleep(0.1)
            except OSError:
                hung_up("trickle %d" % sent)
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
