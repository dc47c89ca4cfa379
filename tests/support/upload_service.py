#!/usr/bin/env python3
"""A small upload endpoint for the tests of --upload.

upload_service.py DIR: serves HTTP/1.1 on a free port of 127.0.0.1 and prints the port. Each PUT or
POST is read whole and appended to DIR/requests.jsonl: method, path, headers (lower-case names), the
body's length and SHA-256, and for a multipart form its parts (name, filename, type, SHA-256). The
path picks the answer: one holding "fail" gets 507 with "quota exceeded" and a second line, one
holding "silent" gets nothing (the connection is held), one holding "moved" gets a 307 to the same
path without "moved/"; any other gets 201.
"""
import email.parser
import hashlib
import http.server
import json
import os
import sys
import time

DIR = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", 0)))

    def record(self, body):
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "length": len(body),
            "sha256": hashlib.sha256(body).hexdigest(),
        }
        ctype = self.headers.get("Content-Type", "")
        if ctype.startswith("multipart/form-data"):
            message = email.parser.BytesParser().parsebytes(b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
            entry["parts"] = [
                {
                    "name": part.get_param("name", header="content-disposition"),
                    "filename": part.get_filename(),
                    "type": part.get_content_type(),
                    "sha256": hashlib.sha256(part.get_payload(decode=True)).hexdigest(),
                }
                for part in message.get_payload()
            ]
        with open(os.path.join(DIR, "requests.jsonl"), "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def answer(self, status, text, headers=()):
        data = text.encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_upload(self):
        if "silent" in self.path:
            time.sleep(60)
            return
        self.record(self.read_body())
        if "fail" in self.path:
            self.answer(507, "quota exceeded\nfor this account\n")
        elif "moved" in self.path:
            self.answer(307, "", [("Location", self.path.replace("moved/", ""))])
        else:
            self.answer(201, "stored\n")

    do_PUT = handle_upload
    do_POST = handle_upload


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
