#!/usr/bin/env python3
"""Writes the seeds of fuzz_events: the events a strict third-party component
raises in each of the styles the Windows tests try (the result as a dispatch,
as a plain object reference, by reference, inside a variant by reference, with
an extra argument; log lists starting at 1, without a stored element type,
empty), encoded as fuzz_events.cpp decodes them.

    python3 fuzz/events/make_seeds.py fuzz/corpus/events

fuzz_events reads its input with FuzzedDataProvider's integer calls only,
which take bytes from the end of the input backwards, the first byte taken
being the most significant. So a seed is written as the list of values in the
order the harness asks for them, then reversed. Run the target with
FUZZ_EVENTS_TRACE=1 on a seed to see what it decodes to.
"""
import os
import sys


class Seed:
    def __init__(self):
        self.taken = []  # bytes in the order the harness takes them

    def value(self, v, lo, hi):
        span = hi - lo
        n = 0
        while n < 8 and (span >> (8 * n)) > 0:
            n += 1
        r = v - lo
        assert 0 <= r <= span, (v, lo, hi)
        for i in reversed(range(n)):
            self.taken.append((r >> (8 * i)) & 0xFF)
        return self

    def byte(self, v):
        return self.value(v, 0, 255)

    def int32(self, v):
        return self.value(v, -(2**31), 2**31 - 1)

    def data(self):
        return bytes(reversed(self.taken))


SALE, LOGS = 0, 5  # dispid selector bytes: 16 + b % 7
KIND_TRANSACTION, KIND_LOG_RESULT = 0, 1
SHAPE_INT, SHAPE_DISPATCH, SHAPE_UNKNOWN, SHAPE_REF_DISPATCH, SHAPE_REF_VARIANT = 2, 4, 6, 7, 9


def transaction(s, status=0):
    s.value(KIND_TRANSACTION, 0, 3)
    for _ in range(13):  # the text fields, each as scripted
        s.value(0, 0, 15)
    s.value(0, 0, 15)  # the status code is not failed...
    s.int32(status)  # ...and is this


def log_entry(s):
    for _ in range(7):
        s.value(0, 0, 31)


def log_result(s, entries, lower, shape, lower_kind=3):
    s.value(KIND_LOG_RESULT, 0, 3)
    s.value(3, 0, 9)  # a list of entries
    s.value(entries, 0, 4)
    for _ in range(entries):
        log_entry(s)
    s.value(lower_kind, 0, 7)
    if lower_kind >= 3:
        s.value(lower, -3, 3)
    s.value(shape, 0, 2)  # typed, dispatch bit only, unknown bit only
    s.value(0, 0, 15)
    s.int32(0)  # StatusCode
    s.value(0, 0, 15)
    s.value(5, 0, 5)  # StatusText: a few code units
    s.value(2, 0, 24)
    s.value(ord("O"), 0, 0xFFFF)
    s.value(ord("K"), 0, 0xFFFF)


def sale(shape, status=0, extra=False):
    s = Seed().byte(SALE).value(2 if extra else 1, 0, 3)
    if shape == SHAPE_REF_DISPATCH:
        s.value(shape, 0, 15).value(1, 0, 255)  # a reference to an object, not to nothing
    elif shape == SHAPE_REF_VARIANT:
        s.value(shape, 0, 15).value(SHAPE_DISPATCH, 0, 15)
    else:
        s.value(shape, 0, 15)
    transaction(s, status)
    if extra:
        s.value(SHAPE_INT, 0, 15).int32(7)
    return s


def logs(entries, lower, shape, lower_kind=3):
    s = Seed().byte(LOGS).value(1, 0, 3).value(SHAPE_DISPATCH, 0, 15)
    log_result(s, entries, lower, shape, lower_kind)
    return s


SEEDS = {
    "sale_dispatch": sale(SHAPE_DISPATCH),
    "sale_unknown": sale(SHAPE_UNKNOWN),
    "sale_byref_dispatch": sale(SHAPE_REF_DISPATCH),
    "sale_in_byref_variant": sale(SHAPE_REF_VARIANT),
    "sale_extra_argument": sale(SHAPE_DISPATCH, extra=True),
    "sale_declined": sale(SHAPE_DISPATCH, status=1),
    "sale_aborted": sale(SHAPE_DISPATCH, status=-3),
    "logs_lower_bound_1": logs(3, 1, 0),
    "logs_dispatch_bit_only": logs(2, 0, 1),
    "logs_unknown_bit_only": logs(2, 1, 2),
    "logs_empty": logs(0, 0, 0),
    "logs_at_largest_index": logs(1, 0, 0, lower_kind=2),
    "no_argument": Seed().byte(SALE).value(0, 0, 3),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/events"
    os.makedirs(out, exist_ok=True)
    for name, seed in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(seed.data())


if __name__ == "__main__":
    main()
