#!/usr/bin/python3
"""A loopback POP3 server of the mail tests that misbehaves on purpose while it hands out mails.

Listens on a free port of 127.0.0.1 and prints "PORT <n>" on its first line once it accepts connections. It offers
STLS and takes a login only inside TLS (any user name, the password given); then STAT, LIST, TOP, RETR, DELE,
NOOP, RSET and QUIT. Each --mail FILE:HOW serves one mail, numbered in the order given, where HOW says how RETR
hands it out:

  plain                the mail as it is;
  endless:SIZE         LIST and STAT say SIZE bytes, RETR sends lines without end;
  slow:CHUNK:MS        the mail in pieces of CHUNK bytes with MS milliseconds between them;
  trickle:CHUNK:MS     as slow, and TOP hands out the header the same way;
  stall:BYTES          the first BYTES of the mail, then nothing more (the connection stays open).

HOW may end in "@SIZE": LIST and STAT then say SIZE bytes for the mail, whatever it holds. --stat-count N makes
STAT say N mails whatever LIST says; --no-top answers every TOP with -ERR.

Every command verb is logged to FOLDER/commands.log ("PASS" without its argument, "DELE <n>", "QUIT"), and the
bytes RETR has sent of a mail so far to FOLDER/sent.log.

With --relay PORT:HOW it serves no mails of its own but stands as a bad line in front of the server on
127.0.0.1:PORT (Dovecot): each connection goes through to it, what the client sends passes at once, and what the
server sends passes as HOW says:

  slow:CHUNK:MS        in pieces of at most CHUNK bytes with MS milliseconds between them;
  stall:BYTES          the first BYTES of the connection, then nothing more (both connections stay open);
  upslow:CHUNK:MS      as slow, but for what the client sends (the server's bytes pass at once);
  upstall:BYTES        as stall, but for what the client sends: after BYTES of it the relay reads no more.

For the up ways the relay keeps its receive buffer small, so that a client's bytes are held back by the line and
not by the relay's kernel. The bytes passed on so far are logged to FOLDER/relayed.log. Runs until SIGTERM, or until the parent
is gone.
"""

import argparse
import asyncio
import os
import signal
import ssl


class Mail:
    def __init__(self, spec):
        path, _, how = spec.partition(":")
        with open(path, "rb") as f:
            self.raw = f.read()
        how, _, listed = how.partition("@")
        parts = how.split(":") if how else ["plain"]
        self.how = parts[0]
        self.args = [int(a) for a in parts[1:]]
        self.listed = int(listed) if listed else None

    def size(self):
        if self.listed is not None:
            return self.listed
        return self.args[0] if self.how == "endless" else len(self.raw)


def stuffed(raw):
    """The mail as RETR carries it: CR LF line ends, a leading dot doubled, the terminating line added."""
    lines = raw.replace(b"\r\n", b"\n").split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    out = b"".join((b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines)
    return out + b".\r\n"


class Session:
    def __init__(self, args, mails, reader, writer):
        self.args = args
        self.mails = mails
        self.reader = reader
        self.writer = writer
        self.tls = False
        self.user = None
        self.logged_in = False
        self.deleted = set()

    def log(self, name, line):
        with open(os.path.join(self.args.folder, name), "a", encoding="utf-8") as log:
            log.write(line + "\n")

    async def send(self, data):
        self.writer.write(data)
        await self.writer.drain()

    async def line(self, text):
        await self.send(text.encode() + b"\r\n")

    def mail(self, arg):
        try:
            number = int(arg)
        except ValueError:
            return None, 0
        if number < 1 or number > len(self.mails) or number in self.deleted:
            return None, number
        return self.mails[number - 1], number

    async def slowly(self, data, mail, number):
        chunk, pause = mail.args
        for at in range(0, len(data), chunk):
            await self.send(data[at:at + chunk])
            self.log("sent.log", "%d %d" % (number, min(at + chunk, len(data))))
            await asyncio.sleep(pause / 1000.0)

    async def retr(self, mail, number):
        await self.line("+OK %d octets" % mail.size())
        if mail.how == "endless":
            filler = b"X" * 76 + b"\r\n"
            await self.send(mail.raw.rstrip(b"\r\n") + b"\r\n")
            sent = 0
            # Without end for any client, but never past 1 GB, and giving way to the loop (a stop, a closed
            # connection) after every piece.
            while sent < (1 << 30) and not self.writer.is_closing():
                await self.send(filler * 64)
                sent += len(filler) * 64
                if sent % (len(filler) * 64 * 256) == 0:
                    self.log("sent.log", "%d %d" % (number, sent))
                await asyncio.sleep(0)
            return
        data = stuffed(mail.raw)
        if mail.how in ("slow", "trickle"):
            await self.slowly(data, mail, number)
            return
        if mail.how == "stall":
            await self.send(data[:mail.args[0]])
            self.log("sent.log", "%d %d" % (number, mail.args[0]))
            await asyncio.Event().wait()
        await self.send(data)

    async def run(self, context):
        await self.line("+OK hostile POP3 ready")
        while True:
            raw = await self.reader.readline()
            if not raw:
                return
            words = raw.decode("latin-1").strip().split(" ")
            verb = words[0].upper()
            self.log("commands.log", ("PASS" if verb == "PASS" else " ".join(words)) + (" TLS" if self.tls else ""))
            if verb == "CAPA":
                await self.send(b"+OK\r\n" + (b"" if self.tls else b"STLS\r\n") + b"USER\r\n.\r\n")
            elif verb == "STLS" and not self.tls:
                await self.line("+OK begin TLS")
                await self.writer.start_tls(context)
                self.tls = True
            elif verb == "USER" and self.tls:
                self.user = words[1] if len(words) > 1 else ""
                await self.line("+OK")
            elif verb == "PASS" and self.tls and self.user is not None:
                self.logged_in = " ".join(words[1:]) == self.args.password
                await self.line("+OK logged in" if self.logged_in else "-ERR wrong password")
            elif verb == "QUIT":
                for number in sorted(self.deleted):
                    self.log("commands.log", "REMOVED %d" % number)
                await self.line("+OK bye")
                return
            elif not self.logged_in:
                await self.line("-ERR log in first")
            elif verb == "STAT":
                kept = [m for n, m in enumerate(self.mails, 1) if n not in self.deleted]
                count = len(kept) if self.args.stat_count is None else self.args.stat_count
                await self.line("+OK %d %d" % (count, sum(m.size() for m in kept)))
            elif verb == "LIST" and len(words) > 1:
                mail, number = self.mail(words[1])
                await self.line("+OK %d %d" % (number, mail.size()) if mail else "-ERR no such mail")
            elif verb == "LIST":
                listing = "".join("%d %d\r\n" % (n, m.size()) for n, m in enumerate(self.mails, 1)
                                  if n not in self.deleted)
                await self.send(b"+OK\r\n" + listing.encode() + b".\r\n")
            elif verb in ("TOP", "RETR") and len(words) > 1:
                mail, number = self.mail(words[1])
                if not mail:
                    await self.line("-ERR no such mail")
                elif verb == "TOP" and self.args.no_top:
                    await self.line("-ERR TOP not supported")
                elif verb == "TOP":
                    header = mail.raw.replace(b"\r\n", b"\n").split(b"\n\n")[0] + b"\n\n"
                    if mail.how == "trickle":
                        await self.slowly(b"+OK\r\n" + stuffed(header), mail, number)
                    else:
                        await self.line("+OK")
                        await self.send(stuffed(header))
                else:
                    await self.retr(mail, number)
            elif verb == "DELE" and len(words) > 1:
                mail, number = self.mail(words[1])
                if mail:
                    self.deleted.add(number)
                await self.line("+OK marked" if mail else "-ERR no such mail")
            elif verb in ("NOOP", "RSET"):
                if verb == "RSET":
                    self.deleted.clear()
                await self.line("+OK")
            else:
                await self.line("-ERR unknown command")


class Relay:
    """One client's connection passed on to the server behind, the server's bytes over the bad line."""

    def __init__(self, args):
        self.args = args
        port, _, how = args.relay.partition(":")
        self.port = int(port)
        parts = how.split(":")
        self.how = parts[0]
        self.numbers = [int(a) for a in parts[1:]]

    async def passing(self, reader, writer, how):
        """Passes one direction on: as it comes, or over the bad line when how is the relay's way."""
        passed = 0
        bad = how == self.how
        slow = bad and how in ("slow", "upslow")
        stall = bad and how in ("stall", "upstall")
        chunk = self.numbers[0] if slow else 65536
        while True:
            if stall and passed >= self.numbers[0]:
                await asyncio.Event().wait()
            data = await reader.read(min(chunk, self.numbers[0] - passed) if stall else chunk)
            if not data:
                return
            writer.write(data)
            await writer.drain()
            passed += len(data)
            if bad:
                self.log(passed)
            if slow:
                await asyncio.sleep(self.numbers[1] / 1000.0)

    def log(self, passed):
        with open(os.path.join(self.args.folder, "relayed.log"), "a", encoding="utf-8") as log:
            log.write("%d\n" % passed)

    async def run(self, reader, writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.port)
        try:
            # The connection ends when either side ends it; a stalled line keeps both open until then.
            up = self.how if self.how.startswith("up") else ""
            down = "" if up else self.how
            tasks = [asyncio.ensure_future(self.passing(reader, server_writer, up)),
                     asyncio.ensure_future(self.passing(server_reader, writer, down))]
            await asyncio.wait(tasks, return_when=asyncio.FIRST_COMPLETED)
            for task in tasks:
                task.cancel()
            await asyncio.gather(*tasks, return_exceptions=True)
        finally:
            server_writer.close()


async def serve(args):
    mails = [Mail(spec) for spec in args.mail]
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

    async def handle(reader, writer):
        try:
            if args.relay:
                await Relay(args).run(reader, writer)
            else:
                await Session(args, mails, reader, writer).run(context)
        except (OSError, asyncio.IncompleteReadError):
            pass
        finally:
            try:
                writer.close()
            except Exception:
                pass

    if args.relay and args.relay.partition(":")[2].startswith("up"):
        # A small receive buffer on every accepted connection: the line, not the kernel, takes the client's bytes.
        import socket
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        listener.bind(("127.0.0.1", 0))
        server = await asyncio.start_server(handle, sock=listener, limit=4096)
    else:
        server = await asyncio.start_server(handle, host="127.0.0.1", port=0)
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)

    # A test process that dies without ending its server takes the server with it.
    def watch_parent():
        if os.getppid() != args.parent:
            stop.set()
        else:
            loop.call_later(1.0, watch_parent)
    if args.parent:
        watch_parent()
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await stop.wait()
    server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--mail", action="append", default=[])
    parser.add_argument("--relay", default="")
    parser.add_argument("--parent", type=int, default=0)
    parser.add_argument("--stat-count", type=int, default=None)
    parser.add_argument("--no-top", action="store_true")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
