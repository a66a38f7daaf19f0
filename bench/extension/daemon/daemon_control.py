"""Requests to the content-filter daemon's control socket and a look at its
memory, for the benchmark scripts (see PROTOCOL.md for the requests)."""
import socket
import time


class Daemon:
    def __init__(self, socket_path, pid):
        self.socket_path = socket_path
        self.pid = pid

    def connect(self):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(self.socket_path)
        return s

    def save(self, body, enabled=1, updated_at=b"1"):
        s = self.connect()
        try:
            s.sendall(b"SAVE %d %s %d\n" % (enabled, updated_at, len(body)) + body)
        except OSError:
            pass  # turned away at once: its one line is still there to read
        reply = line(s)
        s.close()
        return reply

    def load(self, pause=0.0):
        """The header and how many bytes of domain text came; `pause`
        seconds between pieces makes a slow peer."""
        s = self.connect()
        s.sendall(b"LOAD\n")
        header = line(s)
        length = int(header.split()[3]) if header.startswith("CONFIG") else 0
        got = 0
        while got < length:
            b = s.recv(65536)
            if not b:
                break
            got += len(b)
            if pause:
                time.sleep(pause)
        s.close()
        return header, got

    def status(self):
        s = self.connect()
        try:
            s.sendall(b"STATUS\n")
        except OSError:
            pass
        reply = line(s)
        s.close()
        return reply

    def memory(self):
        """VmRSS and VmHWM in MB."""
        fields = {}
        for row in open(f"/proc/{self.pid}/status"):
            key, _, value = row.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(value.split()[0]) // 1024
        return fields

    def reset_peak(self):
        with open(f"/proc/{self.pid}/clear_refs", "w") as f:
            f.write("5")


def line(s):
    out = b""
    while not out.endswith(b"\n"):
        b = s.recv(1)
        if not b:
            break
        out += b
    return out.decode().strip()
