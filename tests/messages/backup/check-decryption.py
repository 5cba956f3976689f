#!/usr/bin/python3
"""Decrypts an encrypted iPhone backup on its own and compares every file with a plain one.

usage: check-decryption.py ENCRYPTED PLAIN PASSWORD

Written from the published description of the format, apart from the C++ reader, so that the
generator and the reader are not each other's only witness. Exits 0 when every file of PLAIN's
Manifest.db decrypts from ENCRYPTED to the same bytes, with the size its record gives.
"""
import os
import plistlib
import sqlite3
import struct
import sys
import tempfile

from cryptography.hazmat.primitives import hashes, padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
from cryptography.hazmat.primitives.keywrap import aes_key_unwrap


def tlv(blob):
    offset = 0
    while offset < len(blob):
        tag = blob[offset:offset + 4].decode("ascii")
        (length,) = struct.unpack(">I", blob[offset + 4:offset + 8])
        yield tag, blob[offset + 8:offset + 8 + length]
        offset += 8 + length


def class_keys(bag, password):
    header, classes, current = {}, [], None
    for tag, value in tlv(bag):
        if tag == "UUID" and "UUID" in header:
            current = {}
            classes.append(current)
        target = header if current is None else current
        target[tag] = value
    def number(value):
        return int.from_bytes(value, "big")
    secret = password
    if "DPSL" in header:
        secret = PBKDF2HMAC(hashes.SHA256(), 32, header["DPSL"], number(header["DPIC"])).derive(secret)
    kek = PBKDF2HMAC(hashes.SHA1(), 32, header["SALT"], number(header["ITER"])).derive(secret)
    keys = {}
    for record in classes:
        if number(record["WRAP"]) & 2:
            keys[number(record["CLAS"])] = aes_key_unwrap(kek, record["WPKY"])
    return keys


def unwrap(keys, blob):
    (protection_class,) = struct.unpack("<I", blob[:4])
    return aes_key_unwrap(keys[protection_class], blob[4:])


def decrypt(key, data):
    decryptor = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).decryptor()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(decryptor.update(data) + decryptor.finalize()) + unpadder.finalize()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def listed(manifest_db):
    with sqlite3.connect(manifest_db) as db:
        return db.execute("SELECT fileID, domain, relativePath, file FROM Files WHERE flags = 1").fetchall()


def record_of(archive):
    tree = plistlib.loads(archive)
    objects = tree["$objects"]
    root = objects[tree["$top"]["root"].data]
    key = None
    if "EncryptionKey" in root:
        key = objects[root["EncryptionKey"].data]["NS.data"]
    return root["Size"], key


def main(encrypted, plain, password):
    manifest = plistlib.loads(read(os.path.join(encrypted, "Manifest.plist")))
    if manifest.get("IsEncrypted") is not True:
        sys.exit("the first backup is not encrypted")
    keys = class_keys(manifest["BackupKeyBag"], password)
    manifest_db = read(os.path.join(encrypted, "Manifest.db"))
    if "ManifestKey" in manifest:
        manifest_db = decrypt(unwrap(keys, manifest["ManifestKey"]), manifest_db)
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "Manifest.db")
        with open(copy, "wb") as f:
            f.write(manifest_db)
        secret_files = {(domain, path): (file_id, archive) for file_id, domain, path, archive in listed(copy)}
    compared = 0
    for file_id, domain, path, archive in listed(os.path.join(plain, "Manifest.db")):
        expected = read(os.path.join(plain, file_id[:2], file_id))
        secret_id, secret_archive = secret_files.pop((domain, path))
        size, key = record_of(secret_archive)
        content = decrypt(unwrap(keys, key), read(os.path.join(encrypted, secret_id[:2], secret_id)))
        if content != expected or size != len(content):
            sys.exit(f"{domain} {path}: decrypted content differs")
        compared += 1
    if secret_files or compared == 0:
        sys.exit("the backups do not list the same files")
    print(f"{compared} files decrypt to the plain backup's bytes")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3].encode("utf-8"))
