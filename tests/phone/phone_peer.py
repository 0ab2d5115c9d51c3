#!/usr/bin/python3
"""A phone for tests: speaks phone sync to the computer over TCP.

Written from the wire format and the session protocol alone, on purpose:
it shares no code with the computer's side, so a test that passes against it
shows the two ends agree on the bytes, not that one module agrees with
itself. Needs python3 and python3-cryptography.

Usage
-----
Run a script against a sync server:

    phone_peer.py run --host 127.0.0.1 [--source 127.0.0.2] --port P --phone-id ID \
        [--phone-name NAME] [--pair LINK] --state FILE [--timeout S] SCRIPT

  SCRIPT is a JSON list of steps, "@path" for a file holding one, or "-" to
  read steps from stdin one JSON object per line (each is run as soon as it
  arrives, so a test can act between steps). Every step prints one JSON line
  on stdout: {"step": i, "op": ..., ...results}. The process exits 0 when
  every step could be carried out (a refused phone or a closed connection is
  a result, not a failure), 1 after a step that could not (its line then
  reads {"step": i, "op": ..., "failed": why}) and 2 on a usage error.

  --pair LINK pairs with the invite in a tavrik://pair?d=... link: a fresh
  X25519 key is made, the opening carries it with the proof, and once the
  computer answers with a challenge the derived key is written to the state
  file. Without --pair the phone comes back with the key in the state file.

Steps ("op" and its options; everything else is optional):

  open      send the opening and read the plain answer.
            v (default 1), phoneID, phoneName, proof ("wrong" flips one bit,
            or Base64 text), phoneKey (Base64 text), omit (list of keys to
            leave out), pair (false: come back even when --pair was given).
            -> {"challenge": b64|null, "refused": text|null} or {"closed": true}
  request   seal and send one envelope, then read the answer.
            body (the request object, e.g. {"kind": "status"}), seq (default:
            one above the last seq sent, starting at 0), challenge ("previous"
            for the challenge of the previous connection, or Base64 text),
            read (default true).
            -> {"seq": n, "answer": {"challenge": b64, "seq": n, "body": {...}},
                "challengeMatches": bool} or {"closed": true} / {"timeout": true}
  batch     several requests sealed into frames sent in ONE write, then one
            answer read per request. requests: list of {body, seq?}.
            -> {"answers": [...answer or {"closed": true}...]}
  read      read one frame: sealed (decoded as an answer) or, with
            "plain": true, plain JSON.
  fetchAudio  fetch a meeting's whole audio with "audio" requests, from
            offset 0 (or "offset") until offset + length reaches total.
            meetingID, file (optional: where to write the bytes).
            -> {"chunks": [{"offset", "length", "total"}], "sha256": hex,
                "length": n} or {"error": text} / {"closed": true}
  send      send bytes as they are: "frame" (Base64 payload, framed) or
            "bytes" (Base64, unframed), or "sealedLength": n (a frame of n
            random bytes, e.g. 27: too short to be a box).
  header    send only a 4-byte frame header announcing "length" bytes.
  expectClose  wait up to "timeout" seconds (default --timeout) for the
            computer to close the connection.
            -> {"closed": bool, "seconds": s, "frames": n (frames seen before)}
  reconnect  close this connection and open a new one (the challenge of the
            old one is kept as "previous").
  close     close our end.
  sleep     wait "seconds".

Crypto checks without a server (print one JSON object):

    phone_peer.py derive --mac-public B64 --phone-private B64 --mac-id X --phone-id Y
        -> {"key": b64, "phonePublic": b64}
    phone_peer.py seal --key B64 --plaintext B64      -> {"box": b64}
    phone_peer.py open --key B64 --box B64            -> {"plaintext": b64} or {"error": ...}
    phone_peer.py proof --secret B64 --phone-key B64 --phone-id ID -> {"proof": b64}

The state file is JSON: {"phoneID", "privateKey", "macID", "key"} (Base64 for
the bytes); it holds what a real phone keeps in its keychain between runs.
"""

import argparse
import base64
import hashlib
import hmac
import json
import os
import select
import socket
import struct
import sys
import time
import urllib.parse

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

KEY_SALT = b"tavrik-sync-v1"  # the same 14 bytes on the computer
MAX_FRAME = 25_165_824
NONCE = 12
TAG = 16


# --- Encoding ---------------------------------------------------------------

def b64(data: bytes) -> str:
    return base64.b64encode(data).decode("ascii")


def unb64(text: str) -> bytes:
    return base64.b64decode(text.encode("ascii"), validate=True)


def to_json(value) -> bytes:
    """Compact UTF-8 JSON, as every message is written."""
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def frame(payload: bytes) -> bytes:
    return struct.pack(">I", len(payload)) + payload


def take_frames(buffer: bytearray):
    """Cuts complete frames off the front of buffer; None on an over-long header."""
    frames = []
    while len(buffer) >= 4:
        (length,) = struct.unpack(">I", bytes(buffer[:4]))
        if length > MAX_FRAME:
            return None
        if len(buffer) < length + 4:
            break
        frames.append(bytes(buffer[4:length + 4]))
        del buffer[:length + 4]
    return frames


def invite_from_link(link: str) -> dict:
    url = urllib.parse.urlsplit(link)
    if url.scheme != "tavrik" or url.netloc != "pair":
        raise ValueError("not a pairing link: " + link)
    items = urllib.parse.parse_qs(url.query)
    d = items["d"][0].replace("-", "+").replace("_", "/")
    d += "=" * (-len(d) % 4)
    return json.loads(base64.b64decode(d, validate=True))


# --- Crypto -----------------------------------------------------------------

def raw_public(private: X25519PrivateKey) -> bytes:
    return private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def raw_private(private: X25519PrivateKey) -> bytes:
    return private.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                 serialization.NoEncryption())


def session_key(mac_public: bytes, phone_private: bytes, mac_id: str, phone_id: str) -> bytes:
    shared = X25519PrivateKey.from_private_bytes(phone_private).exchange(X25519PublicKey.from_public_bytes(mac_public))
    info = mac_id.encode("utf-8") + b"|" + phone_id.encode("utf-8")
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=KEY_SALT, info=info).derive(shared)


def pairing_proof(secret: bytes, phone_key: bytes, phone_id: str) -> bytes:
    return hmac.new(secret, phone_key + phone_id.encode("utf-8"), hashlib.sha256).digest()


def seal(key: bytes, plaintext: bytes) -> bytes:
    nonce = os.urandom(NONCE)
    return nonce + ChaCha20Poly1305(key).encrypt(nonce, plaintext, None)


def open_box(key: bytes, box: bytes) -> bytes:
    if len(box) < NONCE + TAG:
        raise ValueError("shorter than a sealed box")
    return ChaCha20Poly1305(key).decrypt(box[:NONCE], box[NONCE:], None)


# --- The phone ----------------------------------------------------------------

class Closed(Exception):
    pass


class TimedOut(Exception):
    pass


class Phone:
    def __init__(self, host, port, phone_id, phone_name, state_path, pair_link=None, timeout=10.0, source=None):
        self.host, self.port = host, port
        self.source = source  # the local address to connect from; None: the system's choice
        self.phone_id, self.phone_name = phone_id, phone_name
        self.state_path = state_path
        self.invite = invite_from_link(pair_link) if pair_link else None
        self.timeout = timeout
        self.state = self._load_state()
        self.sock = None
        self.buffer = bytearray()
        self.challenge = None
        self.previous_challenge = None
        self.last_seq = -1
        self.connect()

    def _load_state(self):
        try:
            with open(self.state_path, encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def _save_state(self):
        with open(self.state_path, "w", encoding="utf-8") as f:
            json.dump(self.state, f)

    # Connection ------------------------------------------------------------

    def connect(self):
        self.sock = socket.create_connection((self.host, self.port), timeout=self.timeout,
                                             source_address=(self.source, 0) if self.source else None)
        self.buffer = bytearray()
        self.previous_challenge = self.challenge or self.previous_challenge
        self.challenge = None
        self.last_seq = -1

    def close(self):
        if self.sock:
            self.sock.close()
            self.sock = None

    def send(self, data: bytes):
        self.sock.sendall(data)

    def read_frame(self, timeout=None) -> bytes:
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            frames = take_frames(self.buffer)
            if frames is None:
                raise ValueError("the computer sent an over-long frame")
            if frames:
                # Put back what follows the first frame, framed again.
                self.buffer[0:0] = b"".join(frame(f) for f in frames[1:])
                return frames[0]
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimedOut()
            ready, _, _ = select.select([self.sock], [], [], left)
            if not ready:
                raise TimedOut()
            try:
                chunk = self.sock.recv(1 << 20)
            except (ConnectionResetError, BrokenPipeError):
                chunk = b""
            if not chunk:
                raise Closed()
            self.buffer += chunk

    # Messages --------------------------------------------------------------

    def key(self) -> bytes:
        return unb64(self.state["key"])

    def opening(self, step) -> tuple:
        """(the opening object, whether it pairs) for an "open" step."""
        pairing = self.invite is not None and step.get("pair", True)
        phone_id = step.get("phoneID", self.phone_id)
        opening = {"v": step.get("v", 1), "phoneID": phone_id, "phoneName": step.get("phoneName", self.phone_name)}
        if pairing:
            private = X25519PrivateKey.generate()
            self.pending_private = raw_private(private)
            phone_key = raw_public(private)
            proof = pairing_proof(unb64(self.invite["secret"]), phone_key, phone_id)
            if step.get("proof") == "wrong":
                proof = bytes([proof[0] ^ 1]) + proof[1:]
            elif "proof" in step:
                proof = unb64(step["proof"])
            if "phoneKey" in step:
                phone_key = unb64(step["phoneKey"])
            opening["phoneKey"] = b64(phone_key)
            opening["proof"] = b64(proof)
        for key in step.get("omit", []):
            opening.pop(key, None)
        return opening, pairing

    def open(self, step) -> dict:
        opening, pairing = self.opening(step)
        self.send(frame(to_json(opening)))
        answer = json.loads(self.read_frame())
        result = {"challenge": answer.get("challenge"), "refused": answer.get("refused")}
        if answer.get("challenge") is not None:
            self.challenge = unb64(answer["challenge"])
            if pairing:
                self.state = {
                    "phoneID": opening["phoneID"],
                    "privateKey": b64(self.pending_private),
                    "macID": self.invite["macID"],
                    "key": b64(session_key(unb64(self.invite["macKey"]), self.pending_private,
                                           self.invite["macID"], opening["phoneID"])),
                }
                self._save_state()
        return result

    def envelope_frame(self, step) -> tuple:
        """(the framed sealed envelope, its seq) for a request step."""
        seq = step.get("seq", self.last_seq + 1)
        self.last_seq = seq
        challenge = self.challenge
        if step.get("challenge") == "previous":
            challenge = self.previous_challenge
        elif "challenge" in step:
            challenge = unb64(step["challenge"])
        envelope = {"challenge": b64(challenge or b""), "seq": seq, "body": step.get("body", {"kind": "status"})}
        return frame(seal(self.key(), to_json(envelope))), seq

    def read_answer(self) -> dict:
        try:
            envelope = json.loads(open_box(self.key(), self.read_frame()))
        except Closed:
            return {"closed": True}
        except TimedOut:
            return {"timeout": True}
        return {"answer": envelope, "challengeMatches": self.challenge is not None
                and envelope.get("challenge") == b64(self.challenge)}

    def request(self, step) -> dict:
        data, seq = self.envelope_frame(step)
        self.send(data)
        result = {"seq": seq}
        if step.get("read", True):
            result.update(self.read_answer())
        return result

    def batch(self, step) -> dict:
        frames = [self.envelope_frame(r)[0] for r in step["requests"]]
        self.send(b"".join(frames))
        return {"answers": [self.read_answer() for _ in frames]}

    def fetch_audio(self, step) -> dict:
        offset, data, chunks = step.get("offset", 0), bytearray(), []
        while True:
            answer = self.request({"body": {"kind": "audio", "meetingID": step["meetingID"], "offset": offset}})
            if "answer" not in answer:
                return dict(answer, chunks=chunks)
            body = answer["answer"]["body"]
            if "audio" not in body:
                return {"chunks": chunks, "error": body.get("error")}
            piece = unb64(body["audio"]["data"])
            total = body["audio"]["total"]
            chunks.append({"offset": body["audio"]["offset"], "length": len(piece), "total": total})
            data += piece
            offset = body["audio"]["offset"] + len(piece)
            if offset >= total or not piece:
                break
        if "file" in step:
            with open(step["file"], "wb") as f:
                f.write(data)
        return {"chunks": chunks, "length": len(data), "sha256": hashlib.sha256(data).hexdigest()}

    def expect_close(self, step) -> dict:
        start = time.monotonic()
        frames = 0
        while True:
            left = step.get("timeout", self.timeout) - (time.monotonic() - start)
            try:
                self.read_frame(timeout=max(left, 0))
                frames += 1
            except Closed:
                return {"closed": True, "seconds": round(time.monotonic() - start, 3), "frames": frames}
            except TimedOut:
                return {"closed": False, "seconds": round(time.monotonic() - start, 3), "frames": frames}

    def run_step(self, step) -> dict:
        op = step["op"]
        if op == "open":
            try:
                return self.open(step)
            except Closed:
                return {"closed": True}
            except TimedOut:
                return {"timeout": True}
        if op == "request":
            return self.request(step)
        if op == "batch":
            return self.batch(step)
        if op == "read":
            if step.get("plain"):
                try:
                    return {"message": json.loads(self.read_frame())}
                except Closed:
                    return {"closed": True}
                except TimedOut:
                    return {"timeout": True}
            return self.read_answer()
        if op == "fetchAudio":
            return self.fetch_audio(step)
        if op == "send":
            if "frame" in step:
                self.send(frame(unb64(step["frame"])))
            elif "bytes" in step:
                self.send(unb64(step["bytes"]))
            else:
                self.send(frame(os.urandom(step["sealedLength"])))
            return {}
        if op == "header":
            self.send(struct.pack(">I", step["length"]))
            return {}
        if op == "expectClose":
            return self.expect_close(step)
        if op == "reconnect":
            self.close()
            self.connect()
            return {}
        if op == "close":
            self.close()
            return {}
        if op == "sleep":
            time.sleep(step["seconds"])
            return {}
        raise ValueError("unknown step: " + op)


def steps_from(script: str):
    if script == "-":
        for line in sys.stdin:
            if line.strip():
                yield json.loads(line)
        return
    if script.startswith("@"):
        with open(script[1:], encoding="utf-8") as f:
            script = f.read()
    yield from json.loads(script)


def run(args) -> int:
    phone = Phone(args.host, args.port, args.phone_id, args.phone_name, args.state, args.pair, args.timeout, args.source)
    for index, step in enumerate(steps_from(args.script)):
        try:
            result = phone.run_step(step)
        except (BrokenPipeError, ConnectionResetError):
            result = {"closed": True}
        except Exception as error:  # a broken script or a bad answer ends the run, said on stdout
            print(json.dumps({"step": index, "op": step.get("op"), "failed": repr(error)}), flush=True)
            phone.close()
            return 1
        print(json.dumps(dict({"step": index, "op": step["op"]}, **result)), flush=True)
    phone.close()
    return 0


def main(argv) -> int:
    parser = argparse.ArgumentParser(description="A phone for phone sync tests (see the top of this file).")
    modes = parser.add_subparsers(dest="mode", required=True)

    r = modes.add_parser("run")
    r.add_argument("--host", default="127.0.0.1")
    r.add_argument("--source")
    r.add_argument("--port", type=int, required=True)
    r.add_argument("--phone-id", required=True)
    r.add_argument("--phone-name", default="Test iPhone")
    r.add_argument("--pair")
    r.add_argument("--state", required=True)
    r.add_argument("--timeout", type=float, default=10.0)
    r.add_argument("script")

    d = modes.add_parser("derive")
    d.add_argument("--mac-public", required=True)
    d.add_argument("--phone-private", required=True)
    d.add_argument("--mac-id", required=True)
    d.add_argument("--phone-id", required=True)

    s = modes.add_parser("seal")
    s.add_argument("--key", required=True)
    s.add_argument("--plaintext", required=True)

    o = modes.add_parser("open")
    o.add_argument("--key", required=True)
    o.add_argument("--box", required=True)

    p = modes.add_parser("proof")
    p.add_argument("--secret", required=True)
    p.add_argument("--phone-key", required=True)
    p.add_argument("--phone-id", required=True)

    args = parser.parse_args(argv)
    if args.mode == "run":
        return run(args)
    if args.mode == "derive":
        private = unb64(args.phone_private)
        out = {"key": b64(session_key(unb64(args.mac_public), private, args.mac_id, args.phone_id)),
               "phonePublic": b64(raw_public(X25519PrivateKey.from_private_bytes(private)))}
    elif args.mode == "seal":
        out = {"box": b64(seal(unb64(args.key), unb64(args.plaintext)))}
    elif args.mode == "open":
        try:
            out = {"plaintext": b64(open_box(unb64(args.key), unb64(args.box)))}
        except Exception as error:  # a box that does not open is an answer here
            out = {"error": str(error) or type(error).__name__}
    else:
        out = {"proof": b64(pairing_proof(unb64(args.secret), unb64(args.phone_key), args.phone_id))}
    print(json.dumps(out), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
