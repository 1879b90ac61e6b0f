#!/usr/bin/env python3
"""A name server of the tests' own, over UDP, that answers each name as its first label says.

    NameServer.py ADDRESS

Forward names (A queries; AAAA gets an empty answer at the same time):
    quick.office    at once           slow.office     after 1.5 s
    slower.office   after 3 s         missing.office  NXDOMAIN at once
    silent.office   never
each naming PEER_ADDRESS. Reverse names (PTR) of 10.27.0.2 to 10.27.0.6 behave the same, in
that order, each answering with the forward name. It prints "ready" once it takes queries,
and nothing after.
"""

import socket
import struct
import sys
import threading

PEER_ADDRESS = "10.27.0.2"
TYPE_A, TYPE_PTR, TYPE_AAAA = 1, 12, 28
NO_ERROR, NAME_ERROR = 0, 3

# How each first label answers: seconds to wait (None: never), and whether the name exists.
BEHAVIOURS = {
    "quick": (0.0, True),
    "slow": (1.5, True),
    "slower": (3.0, True),
    "missing": (0.0, False),
    "silent": (None, True),
}
REVERSE = {
    "2.0.27.10.in-addr.arpa": "quick.office",
    "3.0.27.10.in-addr.arpa": "slow.office",
    "4.0.27.10.in-addr.arpa": "slower.office",
    "5.0.27.10.in-addr.arpa": "missing.office",
    "6.0.27.10.in-addr.arpa": "silent.office",
}


def read_question(packet):
    """The query's id, name, type and the question's bytes."""
    (query_id,) = struct.unpack("!H", packet[:2])
    labels, offset = [], 12
    while packet[offset]:
        length = packet[offset]
        labels.append(packet[offset + 1 : offset + 1 + length].decode("ascii", "replace"))
        offset += 1 + length
    offset += 1
    (query_type,) = struct.unpack("!H", packet[offset : offset + 2])
    return query_id, ".".join(labels).lower(), query_type, packet[12 : offset + 4]


def encode_name(name):
    return b"".join(bytes([len(label)]) + label.encode("ascii") for label in name.split(".")) + b"\0"


def answer(query_id, question, rcode, record=None):
    """A response to the question with the one record (type, data) or none."""
    flags = 0x8180 | rcode
    header = struct.pack("!HHHHHH", query_id, flags, 1, 1 if record else 0, 0, 0)
    body = question
    if record:
        record_type, data = record
        body += b"\xc0\x0c" + struct.pack("!HHIH", record_type, 1, 60, len(data)) + data
    return header + body


def response_for(query_id, name, query_type, question):
    """The response and the seconds to wait before it; None for no answer."""
    forward = REVERSE.get(name, name)
    behaviour = BEHAVIOURS.get(forward.split(".")[0])
    if behaviour is None or not forward.endswith(".office"):
        return answer(query_id, question, NAME_ERROR), 0.0
    delay, exists = behaviour
    if delay is None:
        return None, None
    if not exists:
        return answer(query_id, question, NAME_ERROR), delay
    if query_type == TYPE_PTR and name in REVERSE:
        return answer(query_id, question, NO_ERROR, (TYPE_PTR, encode_name(forward))), delay
    if query_type == TYPE_A and name == forward:
        return answer(query_id, question, NO_ERROR, (TYPE_A, socket.inet_aton(PEER_ADDRESS))), delay
    return answer(query_id, question, NO_ERROR), delay


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((sys.argv[1], 53))
    print("ready", flush=True)
    while True:
        packet, sender = server.recvfrom(512)
        try:
            query_id, name, query_type, question = read_question(packet)
        except (IndexError, struct.error):
            continue
        response, delay = response_for(query_id, name, query_type, question)
        if response is None:
            continue
        threading.Timer(delay, server.sendto, (response, sender)).start()


if __name__ == "__main__":
    main()
