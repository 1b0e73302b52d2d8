#!/usr/bin/env python3
"""Writes the program's sounds (res/sounds/<id>.wav: 22050 Hz, mono, 16-bit
PCM) with only the standard library. Each sound is built from a few tones and
noise bursts with short envelopes, so that they stay small and tell apart.
The sounds the table plays synchronously (the plays, a corrected play, the
trick points) are at most 0.3 s: the caller waits for them, and a trick must
never stall on a sound. Noise comes from a seeded generator, so the output is
the same every time. Run again after a change, then build again (the build
copies res/sounds beside every program)."""

import math
import os
import random
import struct
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "sounds")
RATE = 22050

# The longest a synchronously played sound may be, in seconds.
SYNC_LIMIT = 0.3


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def tone(freq, seconds, volume=0.5, attack=0.005, decay=None, partials=((1, 1.0),), glide=0.0):
    """A tone with a short attack and an exponential (decay given) or linear
    release; glide moves the pitch by that factor over the tone."""
    n = int(RATE * seconds)
    out = []
    phase = [0.0] * len(partials)
    for i in range(n):
        t = i / RATE
        f = freq * (1.0 + glide * i / max(1, n - 1))
        if t < attack:
            env = t / attack
        elif decay:
            env = math.exp(-(t - attack) / decay)
        else:
            env = 1.0 - (t - attack) / max(1e-9, seconds - attack)
        s = 0.0
        for k, (mult, amp) in enumerate(partials):
            phase[k] += 2 * math.pi * f * mult / RATE
            s += amp * math.sin(phase[k])
        out.append(volume * env * s)
    # The last few samples fade to zero: no click when the voice ends or is cut.
    fade = min(n, int(RATE * 0.003))
    for i in range(fade):
        out[n - 1 - i] *= i / fade
    return out


def noise(seconds, volume=0.5, decay=0.02, smooth=0.0, seed=1, sweep=None):
    """A noise burst; smooth (0..1) is a one-pole low-pass, sweep (a, b) moves
    it from a to b over the burst (a whoosh)."""
    rnd = random.Random(seed)
    n = int(RATE * seconds)
    out = []
    last = 0.0
    for i in range(n):
        t = i / RATE
        a = smooth if sweep is None else sweep[0] + (sweep[1] - sweep[0]) * i / max(1, n - 1)
        last = a * last + (1 - a) * rnd.uniform(-1, 1)
        env = math.exp(-t / decay) if decay else math.sin(math.pi * i / max(1, n - 1))
        out.append(volume * env * last)
    return out


def mix(*tracks):
    """Adds tracks given as (start seconds, samples)."""
    end = max(int(RATE * start) + len(s) for start, s in tracks)
    out = [0.0] * end
    for start, s in tracks:
        o = int(RATE * start)
        for i, v in enumerate(s):
            out[o + i] += v
    return out


def seq(*parts):
    out = []
    for p in parts:
        out += p
    return out


BELL = ((1, 1.0), (2.76, 0.35), (5.4, 0.12))
WARM = ((1, 1.0), (2, 0.3), (3, 0.1))


def notes(freqs, step, length, volume=0.4, partials=WARM, decay=0.08):
    return mix(*[(i * step, tone(f, length, volume, decay=decay, partials=partials)) for i, f in enumerate(freqs)])


def card_flick(seed=3):
    return noise(0.045, 0.55, decay=0.01, smooth=0.35, seed=seed)


def card_slap(seed):
    # A card laid on the cloth: a bright snap over a low thump.
    return mix((0, noise(0.16, 0.6, decay=0.025, smooth=0.2, seed=seed)),
               (0, tone(140, 0.12, 0.35, decay=0.03)))


def clock_beep(seconds_left):
    # Higher and sharper the less time is left.
    f = 880 * (2 ** ((6 - seconds_left) / 12.0))
    return tone(f, 0.12, 0.4, decay=0.04, partials=((1, 1.0), (3, 0.2)))


# id: (what it is, samples).
SOUNDS = {
    2000: ("a card dealt", card_flick()),
    2001: ("a play", card_slap(11)),
    2002: ("the bidding opens", notes([392, 494, 587], 0.06, 0.25, 0.3)),
    2003: ("a soft knock", mix((0, tone(220, 0.1, 0.5, decay=0.02)), (0.1, tone(220, 0.1, 0.5, decay=0.02)))),
    2004: ("a shuffle", seq(*[noise(0.05, 0.4, decay=0.015, smooth=0.3, seed=40 + i) for i in range(5)])),
    2005: ("cards shown", mix((0, card_slap(12)), (0.06, tone(660, 0.18, 0.25, decay=0.05)),
                              (0.12, tone(523, 0.16, 0.25, decay=0.05)))),
    2006: ("a trick swept away", noise(0.25, 0.45, decay=0, sweep=(0.9, 0.3), seed=6)),
    2007: ("a point card flies", noise(0.14, 0.35, decay=0, sweep=(0.95, 0.55), seed=7)),
    2008: ("the banker is known", notes([523, 659, 784, 1047], 0.1, 0.35, 0.3)),
    2009: ("a hand turned over", seq(card_flick(90), card_flick(91), tone(587, 0.15, 0.3, decay=0.05))),
    2010: ("a low gong", tone(110, 0.6, 0.5, decay=0.2, partials=BELL)),
    2011: ("trick points counted", mix((0, tone(1319, 0.22, 0.3, decay=0.06, partials=BELL)),
                                       (0.05, tone(1760, 0.2, 0.25, decay=0.05, partials=BELL)))),
    2012: ("a bid", tone(587, 0.16, 0.4, decay=0.06, glide=0.3)),
    2013: ("a pass", tone(392, 0.2, 0.3, decay=0.07, glide=-0.25)),
    2015: ("a five of hearts changes sides", notes([1175, 1568, 1175, 1568], 0.09, 0.2, 0.3, BELL, 0.06)),
    2016: ("a play with a five of hearts", mix((0, card_slap(16)),
                                             (0.02, tone(1047, 0.26, 0.3, decay=0.08, partials=BELL)))),
    2017: ("a triple", mix((0, card_slap(17)), (0.03, notes([659, 659, 659], 0.07, 0.1, 0.25)))),
    2018: ("a tractor of pairs", mix((0, card_slap(18)), (0.03, notes([523, 659, 784], 0.07, 0.12, 0.25)))),
    2019: ("a tractor of triples", mix((0, card_slap(19)),
                                       (0.02, notes([392, 523, 659, 784], 0.05, 0.12, 0.25)))),
    29000: ("time is up", tone(440, 0.5, 0.45, attack=0.01, partials=((1, 1.0), (1.5, 0.5), (2, 0.3)))),
    29001: ("one second left", clock_beep(1)),
    29002: ("two seconds left", clock_beep(2)),
    29003: ("three seconds left", clock_beep(3)),
    29004: ("four seconds left", clock_beep(4)),
    29005: ("five seconds left", clock_beep(5)),
    29006: ("six seconds left", clock_beep(6)),
    29007: ("a tick", tone(1500, 0.03, 0.3, decay=0.008)),
    29008: ("a tock", tone(1000, 0.04, 0.3, decay=0.01)),
    29009: ("a chirp", tone(1200, 0.1, 0.3, decay=0.04, glide=0.5)),
    29010: ("a click", mix((0, noise(0.025, 0.45, decay=0.004, smooth=0.1, seed=10)),
                          (0, tone(2000, 0.02, 0.2, decay=0.004)))),
    29011: ("a pop", tone(300, 0.08, 0.5, decay=0.02, glide=1.0)),
    29012: ("someone calls me", seq(*[seq(notes([1319, 1047], 0.05, 0.1, 0.3, BELL, 0.03), silence(0.08))
                                       for _ in range(3)])),
    29013: ("I call someone", notes([1047, 1319], 0.08, 0.18, 0.3, BELL, 0.05)),
    29014: ("a message", notes([784, 1047], 0.12, 0.3, 0.3, WARM, 0.1)),
    29015: ("a request", notes([659, 784, 988], 0.1, 0.3, 0.3, BELL, 0.08)),
}

# Played synchronously by the table: kept within SYNC_LIMIT.
SYNC = {2001, 2005, 2011, 2016, 2017, 2018, 2019}


def wav_bytes(samples):
    peak = max(1e-9, max(abs(v) for v in samples))
    # Every sound at the same loudness, with room below full scale.
    scale = 0.7 * 32767 / peak
    return b"".join(struct.pack("<h", int(round(v * scale))) for v in samples)


def main():
    os.makedirs(OUT, exist_ok=True)
    for sid, (what, samples) in sorted(SOUNDS.items()):
        seconds = len(samples) / RATE
        if sid in SYNC and seconds > SYNC_LIMIT + 1e-9:
            sys.exit(f"sound {sid} ({what}) is {seconds:.3f} s; a synchronous sound may be {SYNC_LIMIT} s")
        path = os.path.join(OUT, f"{sid}.wav")
        with wave.open(path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(wav_bytes(samples))
    print(f"wrote {len(SOUNDS)} sounds to {OUT}")


if __name__ == "__main__":
    main()
