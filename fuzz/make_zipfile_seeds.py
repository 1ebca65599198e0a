#!/usr/bin/env python3
"""Writes the seed archives of the zip reader's fuzzer into fuzz/corpus/zipfile/.

Run from anywhere: python3 fuzz/make_zipfile_seeds.py. The archives are written by Python's own
zip writer (another writer than the tests' own), with fixed dates, so reruns give the same bytes
for a given zlib. Keep them small: the fuzzer reads at most 4096 bytes per input.
"""

import pathlib
import struct
import zipfile

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "zipfile"
DATE = (2021, 6, 15, 14, 30, 42)


def member(name, data, method, comment=b""):
    info = zipfile.ZipInfo(name, date_time=DATE)
    info.compress_type = method
    info.comment = comment
    info.create_system = 0
    info.external_attr = 0
    return info, data


def wave(frames):
    """A tiny mono 24-bit WAV, like the impulse responses the archives carry."""
    samples = b"".join(struct.pack("<i", (i * 52429) % 8388607)[:3] for i in range(frames))
    fmt = struct.pack("<HHIIHH", 1, 1, 48000, 48000 * 3, 3, 24)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write(file_name, members, archive_comment=b""):
    path = OUT / file_name
    with zipfile.ZipFile(path, "w") as archive:
        archive.comment = archive_comment
        for info, data in members:
            archive.writestr(info, data)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    config = b'{ "grid": [ "P01", "P02" ], "mics": 2 }\n' * 8

    write("stored.zip", [member("P01.wav", wave(40), zipfile.ZIP_STORED)])
    write("deflated.zip", [member("Config.json", config, zipfile.ZIP_DEFLATED)])
    write("empty-member.zip", [member("empty.txt", b"", zipfile.ZIP_STORED),
                               member("empty-deflated.txt", b"", zipfile.ZIP_DEFLATED)])
    write("mixed.zip", [member("Config.json", config, zipfile.ZIP_DEFLATED, b"layout"),
                        member("P01/", b"", zipfile.ZIP_STORED),
                        member("P01/M1.wav", wave(30), zipfile.ZIP_DEFLATED),
                        member("P02/M1.wav", wave(20), zipfile.ZIP_STORED)],
          archive_comment=b"cabinet grid")


if __name__ == "__main__":
    main()
