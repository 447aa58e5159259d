#!/usr/bin/python3
# A local RFC 3161 time-stamp authority for the release tests: openssl ts -reply behind HTTP on 127.0.0.1.
"""Usage: time_stamp_authority.py DIR OPENSSL

DIR holds tsa.cnf, tsa.key, tsa.pem (the authority's certificate) and ca.pem (its root). Prints the
port it listens on, then answers each POSTed time-stamp query; the last query and reply stay in DIR.
"""
import http.server
import os
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    here, openssl = sys.argv[1], sys.argv[2]

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = os.path.join(here, "query.tsq")
            reply = os.path.join(here, "reply.tsr")
            with open(query, "wb") as f:
                f.write(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
            run = subprocess.run([openssl, "ts", "-reply", "-config", os.path.join(here, "tsa.cnf"),
                                  "-queryfile", query, "-inkey", os.path.join(here, "tsa.key"),
                                  "-signer", os.path.join(here, "tsa.pem"), "-chain", os.path.join(here, "ca.pem"),
                                  "-out", reply], capture_output=True)
            if run.returncode != 0:
                sys.stderr.buffer.write(run.stdout + run.stderr)
                self.send_error(500)
                return
            with open(reply, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
