#!/usr/bin/env python3
"""Records the first bytes real clients send, as fixtures for the readers.

Listens once on 127.0.0.1, runs the client given after "--" (with {port}
replaced by the listening port), stores everything the client sends until it
goes quiet, then closes the connection.

  capture_first_bytes.py OUT.bin -- curl -s https://Example.ORG:{port}/ ...
"""
import socket
import subprocess
import sys


def main() -> int:
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    out_path = sys.argv[1]
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        port = server.getsockname()[1]
        command = [part.replace("{port}", str(port)) for part in sys.argv[3:]]
        client = subprocess.Popen(command, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server.settimeout(10)
        connection, _ = server.accept()
        data = b""
        connection.settimeout(1.0)
        try:
            while len(data) < 65536:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                data += chunk
        except socket.timeout:
            pass
        connection.close()
        try:
            client.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            client.kill()
            client.communicate()
    with open(out_path, "wb") as out:
        out.write(data)
    print(f"{out_path}: {len(data)} bytes")
    return 0 if data else 1


if __name__ == "__main__":
    sys.exit(main())
