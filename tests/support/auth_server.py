#!/usr/bin/env python3
"""A rights server on loopback for the tests of the rights-restore component.

usage: auth_server.py LOG PLAN

Listens on 127.0.0.1 on a port of the system's choosing and prints that port
on a line of its own. PLAN holds one answer a line, "STATUS<TAB>BODY"; the
n-th request gets the n-th answer, every later request the last one. Each
request is appended to LOG before it is answered, one line:
"METHOD PATH CONTENT-TYPE<TAB>BODY". An answer with STATUS 0 is never
sent: the request is logged and then held open. The server ends when its standard input
closes (the test is over or gone), and after five minutes at the latest.
"""

import http.server
import sys
import threading

MAX_LIFETIME_SECONDS = 300
MAX_BODY_BYTES = 1 << 20


def main() -> None:
    log_path, plan_path = sys.argv[1], sys.argv[2]
    with open(plan_path, encoding="utf-8") as plan:
        answers = [line.rstrip("\n").split("\t", 1) for line in plan if line.strip()]
    lock = threading.Lock()
    served = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        def answer(self) -> None:
            length = min(int(self.headers.get("Content-Length") or 0), MAX_BODY_BYTES)
            body = self.rfile.read(length).decode("utf-8", "replace")
            with lock:
                status, text = answers[min(served[0], len(answers) - 1)]
                served[0] += 1
                with open(log_path, "a", encoding="utf-8") as log:
                    log.write(f"{self.command} {self.path} {self.headers.get('Content-Type')}\t{body}\n")
            if status == "0":
                threading.Event().wait()
            data = text.encode("utf-8")
            self.send_response(int(status))
            self.send_header("Content-Type", "application/x-www-form-urlencoded")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        do_POST = answer
        do_GET = answer

        def log_message(self, *args) -> None:
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)

    def stop_when_input_closes() -> None:
        sys.stdin.buffer.read()
        server.shutdown()

    threading.Thread(target=stop_when_input_closes, daemon=True).start()
    deadline = threading.Timer(MAX_LIFETIME_SECONDS, server.shutdown)
    deadline.daemon = True
    deadline.start()
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()
