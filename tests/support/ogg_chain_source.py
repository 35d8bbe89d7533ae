#!/usr/bin/python3
"""An Icecast source client that sends a chained Ogg Vorbis stream, as an Ogg station announces
a new song: each link is a whole Ogg stream of its own (new serial number, new comment header
with the song's TITLE), sent right after the previous one ended.

    ogg_chain_source.py http://127.0.0.1:PORT/mount PASSWORD "First song" "Second song" ...

It starts with the first title; each SIGUSR1 ends the current link and starts the next one
(after the last one it is ignored). Every link is a sine tone encoded live by `ffmpeg -re`,
whose Ogg pages are passed on to the server over the source protocol (HTTP PUT) as they come.
The links alternate between stereo at 44.1 kHz and mono at 22.05 kHz (LINK_FORMATS), as the
songs of a real station may differ: each one decodes only with its own headers.
It runs until it is ended (SIGTERM) or the server goes away.
"""

import base64
import signal
import socket
import subprocess
import sys
import threading
import urllib.parse

LINK_FORMATS = [(44100, 2), (22050, 1)]  # (sample rate, channels), link after link


def encoder(title, index):
    rate, channels = LINK_FORMATS[index % len(LINK_FORMATS)]
    return subprocess.Popen(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi",
         "-i", f"sine=frequency={440 + 110 * index}:sample_rate={rate}", "-ac", str(channels),
         "-c:a", "libvorbis", "-q:a", "4", "-metadata", f"title={title}", "-f", "ogg", "-"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE)


def connect(url, password):
    parts = urllib.parse.urlsplit(url)
    sock = socket.create_connection((parts.hostname, parts.port), timeout=30)
    token = base64.b64encode(f"source:{password}".encode()).decode()
    sock.sendall((f"PUT {parts.path} HTTP/1.1\r\nHost: {parts.hostname}:{parts.port}\r\n"
                  f"Authorization: Basic {token}\r\nContent-Type: audio/ogg\r\n"
                  "Ice-Name: Volnar Chain\r\nIce-Public: 0\r\nExpect: 100-continue\r\n\r\n")
                 .encode("ascii"))
    answer = b""
    while b"\r\n\r\n" not in answer:
        chunk = sock.recv(1024)
        if not chunk:
            raise SystemExit(f"the server closed the connection: {answer!r}")
        answer += chunk
    status = answer.split(b"\r\n", 1)[0]
    if b" 100 " not in status + b" " and b" 200 " not in status + b" ":
        raise SystemExit(f"the server refused the source: {status!r}")
    sock.settimeout(None)
    return sock


def main(url, password, titles):
    sock = connect(url, password)
    next_link = threading.Event()
    signal.signal(signal.SIGUSR1, lambda *_: next_link.set())
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    for index, title in enumerate(titles):
        last = index == len(titles) - 1
        link = encoder(title, index)
        try:
            if not last:
                # Ending the encoder by its own command lets it write the link's last page
                # (end of stream) before the next link begins.
                threading.Thread(target=lambda p=link: (next_link.wait(), p.stdin.write(b"q"),
                                                        p.stdin.flush()), daemon=True).start()
            while True:
                chunk = link.stdout.read1(65536)
                if not chunk:
                    break
                sock.sendall(chunk)
        finally:
            if link.poll() is None:
                link.terminate()
            link.wait()
            next_link.clear()


if __name__ == "__main__":
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
