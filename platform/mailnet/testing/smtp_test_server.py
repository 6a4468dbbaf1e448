#!/usr/bin/python3
"""The loopback SMTP server of the mail tests, and the reader of the mails it keeps.

serve: listens on a free port of 127.0.0.1, prints "PORT <n>" on its first line once it accepts connections,
       writes each accepted mail to FOLDER/NNNN.eml (its envelope to NNNN.env) and every command verb it sees to
       FOLDER/commands.log ("AUTH TLS" for one inside TLS); with --maildir, each mail also goes into that Maildir
       as a delivery agent puts it (written into tmp/, moved into new/). Runs until SIGTERM.
read:  prints what Python's email package reads in one mail file, one "key hex-of-utf8" line per field.
"""

import argparse
import asyncio
import email
import email.policy
import itertools
import os
import signal
import ssl
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def deliver_to_maildir(maildir, raw):
    """Writes raw into maildir/tmp and moves it into maildir/new under a name that sorts by delivery time.
    Run as root, the file goes to the owner of new/, as a delivery agent delivers as the mailbox's owner."""
    new = os.path.join(maildir, "new")
    name = "%020d.P%dQ%d.tavelin" % (time.time_ns(), os.getpid(), next(_deliveries))
    temp = os.path.join(maildir, "tmp", name)
    with open(temp, "wb") as mail:
        mail.write(raw)
    if os.geteuid() == 0:
        owner = os.stat(new)
        os.chown(temp, owner.st_uid, owner.st_gid)
    os.rename(temp, os.path.join(new, name))


_deliveries = itertools.count(1)


class MailFolder:
    def __init__(self, folder, maildir=None):
        self.folder = folder
        self.maildir = maildir
        self.count = 0

    def log_command(self, line):
        with open(os.path.join(self.folder, "commands.log"), "a", encoding="utf-8") as log:
            log.write(line + "\n")

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%04d" % self.count)
        with open(base + ".env", "w", encoding="utf-8") as env:
            env.write(envelope.mail_from + "\n")
            for rcpt in envelope.rcpt_tos:
                env.write(rcpt + "\n")
        # The mail file appears whole or not at all: a reader never sees half of it.
        with open(base + ".tmp", "wb") as mail:
            mail.write(envelope.original_content)
        os.rename(base + ".tmp", base + ".eml")
        if self.maildir:
            deliver_to_maildir(self.maildir, envelope.original_content)
        return "250 OK"


class LoggingSMTP(SMTP):
    """Logs each command verb as it arrives, before the server decides on it, so a refused AUTH shows too."""

    def __init__(self, folder, *args, **kwargs):
        super().__init__(folder, *args, **kwargs)
        self._folder = folder
        self._pending = b""
        self._in_data = False

    def _inside_tls(self):
        return self._tls_protocol is not None or (
            self.transport is not None and self.transport.get_extra_info("sslcontext") is not None)

    def data_received(self, data):
        self._pending += data
        while b"\r\n" in self._pending:
            line, self._pending = self._pending.split(b"\r\n", 1)
            if self._in_data:
                if line == b".":
                    self._in_data = False
                continue
            verb = line.split(b" ", 1)[0].decode("ascii", "replace").upper()
            self._folder.log_command(verb + (" TLS" if self._inside_tls() else ""))
            if verb == "DATA":
                self._in_data = True
        super().data_received(data)


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)
    return authenticate


async def serve(args):
    if args.maildir:
        for sub in ("new", "cur", "tmp"):
            os.makedirs(os.path.join(args.maildir, sub), exist_ok=True)
    folder = MailFolder(args.folder, args.maildir)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    authenticator = make_authenticator(args.user, args.password)

    def factory():
        if args.tls == "starttls":
            return LoggingSMTP(folder, tls_context=context, require_starttls=True, auth_required=True,
                               auth_require_tls=True, authenticator=authenticator, hostname="localhost")
        if args.tls == "implicit":
            # TLS from the first byte: the whole session counts as inside TLS.
            return LoggingSMTP(folder, auth_required=True, auth_require_tls=False,
                               authenticator=authenticator, hostname="localhost")
        return LoggingSMTP(folder, auth_required=True, auth_require_tls=True, authenticator=authenticator,
                           hostname="localhost")

    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, host="127.0.0.1", port=0,
                                      ssl=context if args.tls == "implicit" else None)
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


def hexline(key, text):
    sys.stdout.write("%s %s\n" % (key, (text or "").encode("utf-8", "surrogateescape").hex()))


def read(path):
    with open(path, "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    plain = email.message_from_bytes(raw, policy=email.policy.compat32)
    hexline("From", str(msg.get("From", "")))
    hexline("To", str(msg.get("To", "")))
    try:
        subject = str(msg.get("Subject", ""))
    except Exception as error:  # a word Python's codec cannot decode
        subject = "!" + type(error).__name__
    hexline("Subject", subject)
    hexline("RawSubject", "".join((plain.get("Subject") or "").splitlines()))
    hexline("ContentType", msg.get_content_type())
    body = msg.get_body(preferencelist=("plain",))
    if body is not None:
        try:
            hexline("Body", body.get_content())
        except Exception as error:
            hexline("Body", "!" + type(error).__name__)
        hexline("BodyCharset", body.get_content_charset() or "")
        hexline("BodyTransferEncoding", str(body.get("Content-Transfer-Encoding", "")))
    for part in msg.iter_attachments():
        hexline("AttachmentName", part.get_filename() or "")
        sys.stdout.write("Attachment %s\n" % (part.get_payload(decode=True) or b"").hex())
        break


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="mode", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--folder", required=True)
    s.add_argument("--cert", required=True)
    s.add_argument("--key", required=True)
    s.add_argument("--tls", choices=("starttls", "none", "implicit"), required=True)
    s.add_argument("--user", required=True)
    s.add_argument("--password", required=True)
    s.add_argument("--parent", type=int, default=0)
    s.add_argument("--maildir")
    r = sub.add_parser("read")
    r.add_argument("path")
    args = parser.parse_args()
    if args.mode == "serve":
        asyncio.run(serve(args))
    else:
        read(args.path)


if __name__ == "__main__":
    main()
