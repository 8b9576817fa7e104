#!/usr/bin/python3
"""Writes FILE.br and FILE.gz beside each FILE given, at the strongest settings, the
same bytes on every run (no time or name in the gzip header).

web/serve.py sends them with Content-Encoding to browsers that accept it; a static
host that knows precompressed files can do the same.
"""
import argparse
import gzip
import os
import sys

try:
    import brotli
except ImportError:
    sys.exit("compress: Python's brotli module is missing: install the Debian package python3-brotli")


def write(path, data):
    temporary = path + ".part"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+", metavar="FILE")
    args = parser.parse_args()
    for path in args.files:
        try:
            with open(path, "rb") as f:
                data = f.read()
            write(path + ".br", brotli.compress(data, quality=11))
            write(path + ".gz", gzip.compress(data, compresslevel=9, mtime=0))
        except OSError as error:
            sys.exit(f"compress: cannot compress '{path}': {error.strerror}")


if __name__ == "__main__":
    main()
