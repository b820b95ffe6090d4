#!/usr/bin/python3
"""An SMTP server on loopback for the e-mail tests (aiosmtpd), with certificates of its own.

Usage: smtp_peer.py OUT_DIR MODE [--cert-signer trusted|rogue] [--cert-host NAME] [--refuse ADDRESS]...
                   [--refuse-sender ADDRESS] [--refuse-message REPLY] [--auth-reply REPLY]

Writes OUT_DIR/ca.pem (the test certificate authority the client is to trust), prints
"READY <port>" once it listens on 127.0.0.1 and runs until its standard input closes.
Login: user "dj@example.test", password "geheim-Passwort-42".

Modes:
  starttls     STARTTLS required, login required after TLS
  implicit     TLS from the first byte, login required
  plain        no TLS at all, login offered in the clear
  noauth       STARTTLS, but no login offered (mail accepted without one)
  badgreeting  answers the connection with 554
  silent       accepts the connection and never answers
  closes       greets, then closes the connection after the client's first command

In the modes with login, every recipient given with --refuse is refused with 550 (the message
goes to no one, as the client gives up at the first refusal), the sender given with
--refuse-sender is refused with 550, --refuse-message answers the message's data with REPLY
(such as "552 5.3.4 Message size exceeds fixed limit") instead of taking it, and --auth-reply
answers every login with REPLY (such as "454 4.7.0 Temporary authentication failure").

Each message received is written as OUT_DIR/msg-N.eml and OUT_DIR/msg-N.json (envelope and the
fields Python's email parser reads from it); each login attempt is a line in OUT_DIR/auth.log.
"""
import argparse
import asyncio
import datetime
import email
import email.policy
import email.utils
import hashlib
import ipaddress
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

USER = "dj@example.test"
PASSWORD = "geheim-Passwort-42"


def make_ca(name):
    key = ec.generate_private_key(ec.SECP256R1())
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    now = datetime.datetime.utcnow()
    cert = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .add_extension(x509.KeyUsage(digital_signature=True, key_cert_sign=True, crl_sign=True,
                                         content_commitment=False, key_encipherment=False,
                                         data_encipherment=False, key_agreement=False,
                                         encipher_only=False, decipher_only=False), critical=True)
            .sign(key, hashes.SHA256()))
    return key, cert


def make_server_cert(ca_key, ca_cert, host):
    key = ec.generate_private_key(ec.SECP256R1())
    try:
        alt = x509.IPAddress(ipaddress.ip_address(host))
    except ValueError:
        alt = x509.DNSName(host)
    now = datetime.datetime.utcnow()
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, host)]))
            .issuer_name(ca_cert.subject).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName([alt]), critical=False)
            .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
            .sign(ca_key, hashes.SHA256()))
    return key, cert


def pem(cert):
    return cert.public_bytes(serialization.Encoding.PEM)


def server_context(out_dir, signer, host):
    trusted_key, trusted_ca = make_ca("Tarvello Test CA")
    with open(os.path.join(out_dir, "ca.pem"), "wb") as f:
        f.write(pem(trusted_ca))
    if signer == "rogue":
        signing_key, signing_ca = make_ca("Someone Else's CA")
    else:
        signing_key, signing_ca = trusted_key, trusted_ca
    key, cert = make_server_cert(signing_key, signing_ca, host)
    cert_path = os.path.join(out_dir, "server.pem")
    key_path = os.path.join(out_dir, "server.key")
    with open(cert_path, "wb") as f:
        f.write(pem(cert) + pem(signing_ca))
    with open(key_path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_path, key_path)
    return context


def describe(data):
    """What Python's email parser reads from the message."""
    msg = email.message_from_bytes(data, policy=email.policy.default)
    info = {"defects": [type(d).__name__ for d in msg.defects]}
    sender = msg["From"]
    info["from_display_name"] = sender.addresses[0].display_name
    info["from_addr"] = sender.addresses[0].addr_spec
    info["from_defects"] = [type(d).__name__ for d in sender.defects]
    info["to"] = str(msg["To"])
    info["cc"] = str(msg["Cc"]) if msg["Cc"] is not None else None
    info["subject"] = str(msg["Subject"])
    info["date_valid"] = msg["Date"] is not None and msg["Date"].datetime is not None \
        and msg["Date"].datetime.tzinfo is not None
    info["message_id"] = str(msg["Message-ID"]) if msg["Message-ID"] is not None else None
    info["content_type"] = msg.get_content_type()
    body = msg.get_body(("plain",))
    info["body"] = body.get_content() if body is not None else None
    info["body_charset"] = body.get_content_charset() if body is not None else None
    attachments = []
    for part in msg.iter_attachments():
        payload = part.get_payload(decode=True)
        attachments.append({"filename": part.get_filename(), "content_type": part.get_content_type(),
                            "sha256": hashlib.sha256(payload).hexdigest(), "size": len(payload)})
    info["attachments"] = attachments
    info["header_names"] = list(msg.keys())
    return info


class Recorder:
    def __init__(self, out_dir, drop_auth, refused, refused_sender=None, message_reply=None):
        self.out_dir = out_dir
        self.drop_auth = drop_auth
        self.refused = set(refused)
        self.refused_sender = refused_sender
        self.message_reply = message_reply
        self.count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.drop_auth:
            responses = [r for r in responses if not r[4:].upper().startswith("AUTH")]
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address == self.refused_sender:
            return "550 5.7.1 <%s>: Sender address rejected: not owned by user" % address
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.message_reply:
            return self.message_reply
        self.count += 1
        base = os.path.join(self.out_dir, "msg-%d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        info = describe(envelope.original_content)
        info["mail_from"] = envelope.mail_from
        info["rcpt_tos"] = envelope.rcpt_tos
        info["authenticated"] = session.authenticated
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False)
        return "250 OK"


def authenticator(out_dir, reply=None):
    def check(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == USER \
            and auth_data.password.decode() == PASSWORD and not reply
        with open(os.path.join(out_dir, "auth.log"), "a", encoding="utf-8") as f:
            f.write("%s %s tls=%s\n" % (mechanism, "ok" if ok else "refused", session.ssl is not None))
        return AuthResult(success=ok, handled=False, message=reply)
    return check


async def raw_server(mode):
    async def on_client(reader, writer):
        if mode in ("badgreeting", "closes"):
            writer.write(b"554 5.3.2 No service here\r\n" if mode == "badgreeting" else b"220 peer ESMTP\r\n")
            await writer.drain()
        try:
            if mode == "closes":
                await reader.readline()  # the client's EHLO, never answered
            else:
                await reader.read()  # until the client gives up
        finally:
            writer.close()
    return await asyncio.start_server(on_client, "127.0.0.1", 0)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out_dir")
    parser.add_argument("mode")
    parser.add_argument("--cert-signer", default="trusted")
    parser.add_argument("--cert-host", default="127.0.0.1")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--refuse-sender")
    parser.add_argument("--refuse-message")
    parser.add_argument("--auth-reply")
    args = parser.parse_args()
    loop = asyncio.get_running_loop()
    context = server_context(args.out_dir, args.cert_signer, args.cert_host)

    if args.mode in ("badgreeting", "silent", "closes"):
        server = await raw_server(args.mode)
    else:
        handler = Recorder(args.out_dir, drop_auth=args.mode == "noauth", refused=args.refuse,
                           refused_sender=args.refuse_sender, message_reply=args.refuse_message)
        options = dict(hostname="peer.example.test", authenticator=authenticator(args.out_dir, args.auth_reply),
                       loop=loop)
        ssl_context = None
        if args.mode == "starttls" or args.mode == "noauth":
            options.update(tls_context=context, require_starttls=True, auth_required=args.mode == "starttls",
                           auth_require_tls=True)
        elif args.mode == "implicit":
            ssl_context = context
            options.update(auth_required=True, auth_require_tls=False)
        elif args.mode == "plain":
            options.update(auth_required=True, auth_require_tls=False)
        else:
            raise SystemExit("unknown mode " + args.mode)
        server = await loop.create_server(lambda: SMTP(handler, **options), "127.0.0.1", 0, ssl=ssl_context)

    port = server.sockets[0].getsockname()[1]
    print("READY %d" % port, flush=True)
    stop = loop.create_future()

    def on_stdin():
        if not os.read(sys.stdin.fileno(), 4096) and not stop.done():
            stop.set_result(None)

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    await stop
    server.close()


if __name__ == "__main__":
    import logging
    import warnings
    warnings.simplefilter("ignore")
    logging.disable(logging.CRITICAL)  # aiosmtpd reports refused handshakes with tracebacks
    asyncio.run(main())
