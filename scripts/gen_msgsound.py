#!/usr/bin/env python3
"""Writes data/MsgSound.wav: the short two-note chime played when a message
arrives (0.3 s, 22,050 Hz, 16-bit mono).  Run it again after changing the
notes; the file is kept in the repository."""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 22050
NOTES = [(880.0, 0.12), (1318.5, 0.18)]  # A5 then E6
VOLUME = 0.35


def samples():
    for freq, secs in NOTES:
        n = int(RATE * secs)
        for i in range(n):
            t = i / RATE
            # A quick attack and an exponential decay keep the note soft.
            env = min(1.0, i / (RATE * 0.005)) * math.exp(-4.0 * t / secs)
            tone = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)
            yield int(32767 * VOLUME * env * tone / 1.3)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "data" / "MsgSound.wav"
    with wave.open(str(out), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples()))
    print(out)


if __name__ == "__main__":
    main()
