#!/usr/bin/env python3
"""Clients the network-namespace tests run, each doing what a real program
may do on the wire. Exit 0 when the server answered, 1 when the connection
was refused, reset or closed, 2 when it went unanswered.

  hello-in-pieces ADDRESS NAME PIECES  a real TLS ClientHello for NAME, written
                                       in PIECES segments
  http ADDRESS HEX                     the request given as hex bytes, at once
  hello-among-half-hellos ADDRESS NAME BEFORE AFTER
                                       a ClientHello for NAME whose two halves are
                                       sent BEFORE and AFTER other connections
                                       have each sent half of theirs
  flood ADDRESS PORT SECONDS           connects and sends a request, over and over
  http-in-parts ADDRESS PORT PAUSE HEX...
                                       the request given as hex parts, PAUSE seconds apart
  split-flood ADDRESS HOST THREADS SECONDS
                                       THREADS threads that each send requests for HOST
                                       in two parts 0.3 s apart, over and over; prints
                                       how many were answered
  request ADDRESS PORT KIND NAME        a request for NAME in a form a lenient server
                                       takes (KIND: tabs, blank-first, long-fields,
                                       h2c-unknown-frames, h2c-many-fields), or 200 KB of
                                       letters (letters), at once
  tiny-records ADDRESS NAME PROTOCOLS  a real ClientHello for NAME with PROTOCOLS long
                                       ALPN names, sent in TLS records of one byte each
  banner ADDRESS PORT                  waits for the server's greeting line, then
                                       answers it, as an SSH or SMTP client does
  same-port ADDRESS PORT FIRST SECOND GAP
                                       a request for FIRST (a ClientHello on 443, else
                                       HTTP), then, GAP seconds after that connection
                                       ended, one for SECOND from the same source port
"""
import socket
import ssl
import sys
import time


def client_hello(name, protocols=0):
    """The client's first records; with PROTOCOLS long ALPN names."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    if protocols:
        context.set_alpn_protocols([chr(ord("a") + i % 26) * 250 for i in range(protocols)])
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_hostname=name)
    try:
        tls.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


def connect(address, port, source_port=0):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.settimeout(3)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    if source_port:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(("", source_port))
    sock.connect((address, port))
    return sock


def outcome(sock):
    try:
        return 0 if sock.recv(4096) else 1
    except socket.timeout:
        return 2
    except OSError:
        return 1


def hello_in_pieces(address, name, pieces):
    hello = client_hello(name)
    sock = connect(address, 443)
    size = -(-len(hello) // pieces)
    try:
        for start in range(0, len(hello), size):
            sock.send(hello[start:start + size])
            time.sleep(0.01)  # one segment each
    except OSError:
        return 1
    return outcome(sock)


def http(address, request):
    sock = connect(address, 80)
    try:
        sock.sendall(request)
    except OSError:
        return 1
    return outcome(sock)


def http_with_fin(address, request):
    # Corked, then shut down: the request leaves in one segment with the FIN.
    sock = connect(address, 80)
    try:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
        sock.sendall(request)
        sock.shutdown(socket.SHUT_WR)
    except OSError:
        return 1
    return outcome(sock)


def http_in_parts(address, port, pause, parts):
    sock = connect(address, port)
    try:
        for index, part in enumerate(parts):
            if index:
                time.sleep(pause)
            sock.send(part)
    except OSError:
        return 1
    return outcome(sock)


def split_flood(address, host, threads, seconds):
    import threading
    request = b"GET / HTTP/1.1\r\nHost: " + host.encode() + b"\r\n\r\n"
    end = time.monotonic() + seconds
    counts = {"sent": 0, "answered": 0}
    lock = threading.Lock()

    def run():
        while time.monotonic() < end:
            answered = False
            try:
                sock = connect(address, 80)
                sock.send(request[:18])
                time.sleep(0.3)
                sock.send(request[18:])
                answered = sock.recv(64).startswith(b"HTTP/1.1 200")
                sock.close()
            except OSError:
                pass
            with lock:
                counts["sent"] += 1
                counts["answered"] += answered

    workers = [threading.Thread(target=run) for _ in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    print("answered", counts["answered"], "of", counts["sent"])
    return 0


def hello_among_half_hellos(address, name, before, after):
    other = client_hello("allowed.example")
    waiting = []

    def half_hellos(count):
        for _ in range(count):
            sock = connect(address, 443)
            sock.send(other[:len(other) // 2])
            waiting.append(sock)

    hello = client_hello(name)
    half_hellos(before)
    sock = connect(address, 443)
    try:
        sock.send(hello[:len(hello) // 2])
        half_hellos(after)
        time.sleep(0.05)
        sock.send(hello[len(hello) // 2:])
    except OSError:
        return 1
    return outcome(sock)


def flood(address, port, seconds):
    request = b"GET / HTTP/1.1\r\nHost: allowed.example\r\n\r\n"
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            sock = connect(address, port)
            sock.send(request)
            sock.close()
        except OSError:
            pass
    return 0


def same_port(address, server_port, first, second, gap):
    port = 0
    for name in (first, second):
        if port:
            time.sleep(gap)
        try:
            sock = connect(address, server_port, port)
            port = sock.getsockname()[1]
            if server_port == 443:
                sock.send(client_hello(name))
            else:
                sock.send(b"GET / HTTP/1.1\r\nHost: " + name.encode() + b"\r\n\r\n")
        except OSError as error:
            print(name, error)
            return 1
        result = outcome(sock)
        try:  # the HTTP server ends its connection, not this side
            while server_port != 443 and sock.recv(4096):
                pass
        except OSError:
            pass
        sock.close()
        print(name, result)
    return result


def h2_frame(kind, flags, payload):
    return len(payload).to_bytes(3, "big") + bytes([kind, flags]) + (1).to_bytes(4, "big") + payload


def lenient_request(kind, name):
    host = name.encode()
    if kind == "tabs":
        return b"GET\t/\tHTTP/1.1\r\nHost:\t" + host + b"\r\n\r\n"
    if kind == "letters":  # a bulk upload, no request at all
        return b"x" * 200000
    if kind == "blank-first":
        return b" GET / HTTP/1.1\r\nHost: " + host + b"\r\n\r\n"
    if kind == "long-fields":
        fields = b"".join(b"X-Pad-%d: %s\r\n" % (i, b"a" * 1000) for i in range(70))
        return b"GET / HTTP/1.1\r\n" + fields + b"Host: " + host + b"\r\n\r\n"
    preface = b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"
    # :method GET, :scheme http, :path / (indexed), then :authority as a
    # literal with an indexed name.
    authority = b"\x01" + bytes([len(host)]) + host
    if kind == "h2c-unknown-frames":
        unknown = b"".join(h2_frame(0xEE, 0, b"\0" * 8192) for _ in range(18))
        return preface + unknown + h2_frame(1, 5, b"\x82\x86\x84" + authority)
    if kind == "h2c-many-fields":
        return preface + h2_frame(1, 5, b"\x82" * 70 + authority)
    raise SystemExit("unknown request kind " + kind)


def request(address, port, kind, name):
    sock = connect(address, port)
    try:
        sock.sendall(lenient_request(kind, name))
    except OSError:
        return 1
    return outcome(sock)


def tiny_records(address, name, protocols):
    records, message = client_hello(name, protocols), b""
    while records:
        length = int.from_bytes(records[3:5], "big")
        message += records[5:5 + length]
        records = records[5 + length:]
    sock = connect(address, 443)
    try:
        sock.sendall(b"".join(b"\x16\x03\x01\x00\x01" + bytes([b]) for b in message))
    except OSError:
        return 1
    return outcome(sock)


def banner(address, port):
    sock = connect(address, port)
    try:
        greeting = sock.recv(256)
        if not greeting:
            return 1
        sock.send(b"SSH-2.0-client\r\n")
    except socket.timeout:
        return 2
    except OSError:
        return 1
    return outcome(sock)


def main(argv):
    mode = argv[1]
    if mode == "hello-in-pieces":
        return hello_in_pieces(argv[2], argv[3], int(argv[4]))
    if mode == "http":
        return http(argv[2], bytes.fromhex(argv[3]))
    if mode == "hello-among-half-hellos":
        return hello_among_half_hellos(argv[2], argv[3], int(argv[4]), int(argv[5]))
    if mode == "flood":
        return flood(argv[2], int(argv[3]), float(argv[4]))
    if mode == "http-with-fin":
        return http_with_fin(argv[2], bytes.fromhex(argv[3]))
    if mode == "http-in-parts":
        return http_in_parts(argv[2], int(argv[3]), float(argv[4]), [bytes.fromhex(part) for part in argv[5:]])
    if mode == "split-flood":
        return split_flood(argv[2], argv[3], int(argv[4]), float(argv[5]))
    if mode == "request":
        return request(argv[2], int(argv[3]), argv[4], argv[5])
    if mode == "tiny-records":
        return tiny_records(argv[2], argv[3], int(argv[4]))
    if mode == "banner":
        return banner(argv[2], int(argv[3]))
    if mode == "same-port":
        return same_port(argv[2], int(argv[3]), argv[4], argv[5], float(argv[6]))
    raise SystemExit("unknown mode " + mode)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
