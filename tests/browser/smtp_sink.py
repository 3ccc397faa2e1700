#!/usr/bin/env python3
"""A mail sink for the browser test: an SMTP server on loopback that accepts every message.

Speaks what a mail client needs without TLS or login (220, EHLO/HELO, MAIL FROM, RCPT TO, DATA,
RSET, NOOP, QUIT) and writes each message, dot-unstuffed, to DIR/mail-N.eml, N counting from 1,
after a first line "X-Envelope-To: <a>, <b>" with the envelope's recipients. A file appears whole
(written beside, then renamed). Prints "port N" once it listens.

Usage: smtp_sink.py DIR
"""
import asyncio
import os
import sys

directory = sys.argv[1]
count = 0


def store(recipients, data):
    global count
    count += 1
    name = os.path.join(directory, "mail-%d.eml" % count)
    with open(name + ".part", "wb") as f:
        f.write(b"X-Envelope-To: " + b", ".join(recipients) + b"\r\n" + data)
    os.replace(name + ".part", name)


async def serve(reader, writer):
    async def reply(line):
        writer.write(line.encode("ascii") + b"\r\n")
        await writer.drain()

    recipients = []
    await reply("220 velmora-test-sink ESMTP")
    while True:
        line = await reader.readline()
        if not line:
            break
        command = line.rstrip(b"\r\n")
        verb = command[:4].upper()
        if verb in (b"EHLO", b"HELO"):
            await reply("250 velmora-test-sink")
        elif verb == b"MAIL":
            recipients = []
            await reply("250 ok")
        elif verb == b"RCPT":
            recipients.append(command.split(b":", 1)[1].strip())
            await reply("250 ok")
        elif verb == b"DATA":
            await reply("354 end with <CRLF>.<CRLF>")
            lines = []
            while True:
                text = await reader.readline()
                if not text or text in (b".\r\n", b".\n"):
                    break
                lines.append(text[1:] if text.startswith(b".") else text)
            store(recipients, b"".join(lines))
            recipients = []
            await reply("250 ok: queued")
        elif verb in (b"RSET", b"NOOP"):
            recipients = [] if verb == b"RSET" else recipients
            await reply("250 ok")
        elif verb == b"QUIT":
            await reply("221 bye")
            break
        else:
            await reply("502 command not implemented")
    writer.close()


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
