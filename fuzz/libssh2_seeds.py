#!/usr/bin/env python3
"""Writes the seed corpus of the libssh2 fuzz targets (fuzz/libssh2_targets.c) into
fuzz/corpus/libssh2_handshake and fuzz/corpus/libssh2_transport: one packet of each message a
client handles, the forged padding of an encrypt-then-MAC packet, and a server's start of a key
exchange. Run it again after changing the record layout of the targets."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Message numbers (RFC 4253, 4254, 8308).
DISCONNECT, IGNORE, DEBUG, SERVICE_ACCEPT, EXT_INFO = 1, 2, 4, 6, 7
KEXINIT, KEX_ECDH_REPLY, KEX_DH_GEX_GROUP = 20, 31, 31
GLOBAL_REQUEST, CHANNEL_OPEN, CHANNEL_OPEN_FAILURE = 80, 90, 92
WINDOW_ADJUST, DATA, EXTENDED_DATA, EOF, CLOSE, REQUEST = 93, 94, 95, 96, 97, 98

# Places in keyed_directions (tests/libssh2/keyed_session.c).
GCM128, GCM256, CHACHA, CTR256_ETM256, CTR256_ETM512 = 0, 1, 2, 3, 4
CTR256_SHA256, CTR128_ETM256, CTR128_SHA512 = 5, 7, 10


def u32(value):
    return struct.pack(">I", value)


def text(value, claimed=None):
    data = value.encode() if isinstance(value, str) else value
    return u32(len(data) if claimed is None else claimed) + data


def record(payload, padding=None, length_field=None):
    flags = (1 if length_field is not None else 0) | (2 if padding is not None else 0)
    out = bytes([flags, padding or 0]) + struct.pack(">H", len(payload)) + payload
    return out + (u32(length_field) if length_field is not None else b"")


def transport(channel, to_server, to_client, *records):
    return bytes([3 if channel else 0, to_server, to_client]) + b"".join(records)


def channel_request(kind, data, want_reply=0):
    return bytes([REQUEST]) + u32(0) + text(kind) + bytes([want_reply]) + data


TRANSPORT = {
    "etm_padding_past_the_end": transport(
        False, GCM128, CTR128_ETM256, record(bytes([SERVICE_ACCEPT]) + text("ssh-userauth"), 255)),
    "etm512_padding_past_the_end": transport(
        False, GCM128, CTR256_ETM512, record(bytes([SERVICE_ACCEPT]) + text("ssh-userauth"), 255)),
    "service_accept_mixed": transport(
        False, CHACHA, GCM128, record(bytes([SERVICE_ACCEPT]) + text("ssh-userauth"))),
    "ext_info": transport(
        False, GCM256, CHACHA,
        record(bytes([EXT_INFO]) + u32(1) + text("server-sig-algs") + text("ssh-ed25519")),
        record(bytes([SERVICE_ACCEPT]) + text("ssh-userauth"))),
    "ignore_debug_global": transport(
        False, CTR256_SHA256, CTR128_SHA512, record(bytes([IGNORE]) + text("x" * 40)),
        record(bytes([DEBUG, 1]) + text("debug") + text("")),
        record(bytes([GLOBAL_REQUEST]) + text("keepalive@openssh.com") + bytes([1])),
        record(bytes([SERVICE_ACCEPT]) + text("ssh-userauth"))),
    "channel_data": transport(
        True, GCM128, GCM128, record(bytes([DATA]) + u32(0) + text("Serial# : 412341\n")),
        record(bytes([EXTENDED_DATA]) + u32(0) + u32(1) + text("warning\n")),
        record(bytes([EOF]) + u32(0))),
    "exit_status": transport(
        True, GCM128, CHACHA, record(bytes([DATA]) + u32(0) + text("ok\n")),
        record(channel_request("exit-status", u32(0))), record(bytes([CLOSE]) + u32(0))),
    "exit_signal": transport(
        True, CTR128_ETM256, GCM256,
        record(channel_request("exit-signal", text("TERM") + bytes([0]) + text("") + text(""))),
        record(bytes([CLOSE]) + u32(0))),
    "window_adjust": transport(
        True, GCM128, CTR256_ETM256, record(bytes([WINDOW_ADJUST]) + u32(0) + u32(0xFFFF0000))),
    "server_opens_a_channel": transport(
        True, CHACHA, CHACHA,
        record(bytes([CHANNEL_OPEN]) + text("forwarded-tcpip") + u32(1) + u32(65536) +
               u32(32768) + text("127.0.0.1") + u32(22) + text("127.0.0.1") + u32(4000))),
    "open_failure": bytes([1, GCM128, GCM128]) + record(
        bytes([CHANNEL_OPEN_FAILURE]) + u32(0) + u32(2) + text("no") + text("")),
    "disconnect": transport(
        True, GCM128, GCM128, record(bytes([DISCONNECT]) + u32(11) + text("bye") + text(""))),
}


def plain_packet(payload):
    padding = 8 - (5 + len(payload)) % 8
    padding += 8 if padding < 4 else 0
    return u32(1 + len(payload) + padding) + bytes([padding]) + payload + bytes(padding)


def kexinit(kex, follows=0):
    lists = [kex, "ssh-ed25519,ecdsa-sha2-nistp256,rsa-sha2-256", "aes128-gcm@openssh.com",
             "aes128-gcm@openssh.com", "hmac-sha2-256-etm@openssh.com",
             "hmac-sha2-256-etm@openssh.com", "none", "none", "", ""]
    return plain_packet(bytes([KEXINIT]) + bytes(range(16)) + b"".join(text(x) for x in lists) +
                        bytes([follows]) + u32(0))


BANNER = b"SSH-2.0-OpenSSH_9.2p1\r\n"
ED25519_KEY = text("ssh-ed25519") + text(bytes(range(32)))
HANDSHAKE = {
    "curve25519_reply": BANNER + kexinit("curve25519-sha256,kex-strict-s-v00@openssh.com") +
    plain_packet(bytes([KEX_ECDH_REPLY]) + text(ED25519_KEY) + text(bytes(range(1, 33))) +
                 text(text("ssh-ed25519") + text(bytes(64)))),
    "nistp256_reply": b"noise before the version\r\n" + BANNER + kexinit("ecdh-sha2-nistp256") +
    plain_packet(bytes([KEX_ECDH_REPLY]) + text(ED25519_KEY) + text(b"\x04" + bytes(64)) +
                 text(text("ssh-ed25519") + text(bytes(64)))),
    "group_exchange": BANNER + kexinit("diffie-hellman-group-exchange-sha256", follows=1) +
    plain_packet(bytes([KEX_DH_GEX_GROUP]) + text(b"\x00" + b"\xff" * 256) + text(b"\x02")),
    "group14": BANNER + kexinit("diffie-hellman-group14-sha256") +
    plain_packet(bytes([KEX_ECDH_REPLY]) + text(ED25519_KEY) + text(b"\x01") +
                 text(text("ssh-ed25519") + text(bytes(64)))),
}

for target, seeds in (("libssh2_transport", TRANSPORT), ("libssh2_handshake", HANDSHAKE)):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)
