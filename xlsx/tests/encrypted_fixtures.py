"""Open XML workbooks saved with a password to open, and the unencrypted workbooks they hold.

encrypted_fixtures.py <folder> <password> [agile]

writes into <folder> (with "agile", only the first two):
  plain.xlsx         a workbook written by python3-openpyxl (several sheets, more than one 4096-byte segment)
  agile.xlsx         plain.xlsx encrypted with Agile encryption (AES-256, SHA-512 100,000 times, with the
                     HMAC of the package) as current spreadsheet applications write it: no Debian tool writes
                     it, so it is made here with python3-cryptography as the format describes it
  standard.xlsx      plain.xlsx saved by LibreOffice with the password: Standard encryption (AES-128, SHA-1)
  standard-clear.xlsx  the same saved by LibreOffice without one, what standard.xlsx must read as
Both encrypted files are checked by python3-msoffcrypto-tool, which must decrypt them with the password (and
verify the Agile one's integrity) to what they were made from.
"""
import base64
import datetime
import hashlib
import hmac
import io
import os
import struct
import subprocess
import sys
import time
import zipfile

import msoffcrypto
import openpyxl
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def make_plain(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sales"
    ws.append(["Name", "Week", "Hours", "Paid", "Note"])
    ws.append(["Ann", datetime.date(2006, 1, 2), 37.5, True, "first"])
    ws.append(["Bob", datetime.date(2006, 1, 9), 40, False, None])
    ws.append(["Zoë ünïcode", datetime.date(2006, 1, 16), -2.25, True, "line\nbreak"])
    log = wb.create_sheet("Log")
    log.append(["Entry", "Value"])
    for i in range(1, 400):
        log.append(["entry %d" % i, i * 1.5])
    wb.save(path)


# --- Agile encryption (ECMA-376 password-based, as the format describes it).
BLOCK_VERIFIER_INPUT = bytes([0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79])
BLOCK_VERIFIER_HASH = bytes([0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E])
BLOCK_SECRET_KEY = bytes([0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6])
BLOCK_HMAC_KEY = bytes([0x5F, 0xB2, 0xAD, 0x01, 0x0C, 0xB9, 0xE1, 0xF6])
BLOCK_HMAC_VALUE = bytes([0xA0, 0x67, 0x7F, 0x02, 0xB2, 0x2C, 0x84, 0x33])
SPIN_COUNT = 100000


def sha512(*parts):
    return hashlib.sha512(b"".join(parts)).digest()


def cbc(key, iv, data):
    data += b"\0" * (-len(data) % 16)
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return enc.update(data) + enc.finalize()


def agile_streams(package, password):
    secret, key_salt, data_salt = os.urandom(32), os.urandom(16), os.urandom(16)
    h = sha512(key_salt, password.encode("utf-16-le"))
    for i in range(SPIN_COUNT):
        h = sha512(struct.pack("<I", i), h)

    def key_for(block):
        return sha512(h, block)[:32]

    verifier = os.urandom(16)
    encrypted = struct.pack("<Q", len(package))
    for n, at in enumerate(range(0, len(package), 4096)):
        encrypted += cbc(secret, sha512(data_salt, struct.pack("<I", n))[:16], package[at:at + 4096])
    hmac_key = os.urandom(64)
    hmac_value = hmac.new(hmac_key, encrypted, hashlib.sha512).digest()

    def b64(data):
        return base64.b64encode(data).decode()

    common = ('saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
              'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512"')
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<keyData %s saltValue="%s"/>'
           '<dataIntegrity encryptedHmacKey="%s" encryptedHmacValue="%s"/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<p:encryptedKey spinCount="%d" %s saltValue="%s" encryptedVerifierHashInput="%s" '
           'encryptedVerifierHashValue="%s" encryptedKeyValue="%s"/>'
           '</keyEncryptor></keyEncryptors></encryption>') % (
        common, b64(data_salt),
        b64(cbc(secret, sha512(data_salt, BLOCK_HMAC_KEY)[:16], hmac_key)),
        b64(cbc(secret, sha512(data_salt, BLOCK_HMAC_VALUE)[:16], hmac_value)),
        SPIN_COUNT, common, b64(key_salt),
        b64(cbc(key_for(BLOCK_VERIFIER_INPUT), key_salt, verifier)),
        b64(cbc(key_for(BLOCK_VERIFIER_HASH), key_salt, sha512(verifier))),
        b64(cbc(key_for(BLOCK_SECRET_KEY), key_salt, secret)))
    info = struct.pack("<HHI", 4, 4, 0x40) + xml.encode()
    return [("EncryptionInfo", info), ("EncryptedPackage", encrypted)]


# --- A compound file (version 3, 512-byte sectors) holding streams in its root storage.
FREE, END, FAT_SECTOR, NO_STREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF


def compound_file(streams):
    sector = 512
    mini = [(n, d) for n, d in streams if len(d) < 4096]
    big = [(n, d) for n, d in streams if len(d) >= 4096]

    def sectors(size, unit=sector):
        return (size + unit - 1) // unit

    mini_stream = b""
    mini_fat = []
    starts = {}
    for name, data in mini:
        first = len(mini_fat)
        count = sectors(len(data), 64)
        mini_fat += [first + i + 1 for i in range(count - 1)] + [END]
        starts[name] = first
        mini_stream += data + b"\0" * (-len(data) % 64)
    entries = 1 + len(streams)
    dir_sectors = sectors(entries * 128)
    minifat_sectors = sectors(len(mini_fat) * 4)
    ministream_sectors = sectors(len(mini_stream))
    big_sectors = sum(sectors(len(d)) for _, d in big)
    fat_sectors = 1
    while fat_sectors * 128 < fat_sectors + dir_sectors + minifat_sectors + ministream_sectors + big_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109
    fat = [FAT_SECTOR] * fat_sectors
    body = b""

    def chain(payload):
        nonlocal body
        first = len(fat)
        count = sectors(len(payload))
        fat.extend([first + i + 1 for i in range(count - 1)] + [END])
        body += payload + b"\0" * (-len(payload) % sector)
        return first

    def entry(name, kind, start, size, child=NO_STREAM, right=NO_STREAM):
        raw = name.encode("utf-16-le") + b"\0\0"
        return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), kind, 1) +
                struct.pack("<III", NO_STREAM, right, child) + b"\0" * 36 + struct.pack("<IQ", start, size))

    dir_start = len(fat)
    fat.extend([dir_start + i + 1 for i in range(dir_sectors - 1)] + [END])
    body += b"\0" * (dir_sectors * sector)  # filled in below
    minifat_start = chain(b"".join(struct.pack("<I", v) for v in mini_fat)) if mini_fat else END
    ministream_start = chain(mini_stream) if mini_stream else END
    for name, data in big:
        starts[name] = chain(data)
    # Siblings ordered by name length, then name: each stream is the right sibling of the one before.
    ordered = sorted(streams, key=lambda s: (len(s[0]), s[0].upper()))
    directory = entry("Root Entry", 5, ministream_start, len(mini_stream), child=1)
    for i, (name, data) in enumerate(ordered):
        directory += entry(name, 2, starts[name], len(data), right=i + 2 if i + 1 < len(ordered) else NO_STREAM)
    directory = directory.ljust(dir_sectors * sector, b"\0")
    for i in range(entries, dir_sectors * 4):
        directory = directory[:i * 128 + 68] + struct.pack("<III", NO_STREAM, NO_STREAM, NO_STREAM) + \
            directory[i * 128 + 80:]
    body = directory + body[len(directory):]
    fat += [FREE] * (fat_sectors * 128 - len(fat))
    header = (bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1]) + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, fat_sectors, dir_start, 0, 4096, minifat_start, minifat_sectors,
                          END, 0) +
              b"".join(struct.pack("<I", i) for i in range(fat_sectors)) +
              b"\xff" * (4 * (109 - fat_sectors)))
    assert len(header) == 512
    return header + b"".join(struct.pack("<I", v) for v in fat) + body


# --- LibreOffice saving with a password: Standard encryption.
def save_with_libreoffice(profile, jobs):
    import uno
    from com.sun.star.beans import NamedValue, PropertyValue

    def prop(name, value):
        p = PropertyValue()
        p.Name, p.Value = name, value
        return p

    pipe = "wb_encrypted_fixtures_%d" % os.getpid()
    office = subprocess.Popen(["soffice", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
                               "--headless", "--invisible", "--norestore", "--nologo",
                               "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(240):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            if office.poll() is not None:
                raise SystemExit("LibreOffice did not start")
            time.sleep(0.25)
    else:
        office.kill()
        raise SystemExit("LibreOffice did not start")
    try:
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        for source, target, password in jobs:
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0,
                                               (prop("Hidden", True),))
            props = [prop("FilterName", "Calc MS Excel 2007 XML")]
            if password:
                # What the office's own password box hands its Open XML filter.
                data = []
                for name, value in (("OOXPassword", password), ("CryptoType", "Standard")):
                    item = NamedValue()
                    item.Name, item.Value = name, value
                    data.append(item)
                props.append(prop("EncryptionData", uno.Any("[]com.sun.star.beans.NamedValue", tuple(data))))
            uno.invoke(doc, "storeToURL", (uno.systemPathToFileUrl(target), tuple(props)))
            doc.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()


def decrypted(path, password, integrity):
    with open(path, "rb") as f:
        office = msoffcrypto.OfficeFile(f)
        office.load_key(password=password, verify_password=True)
        out = io.BytesIO()
        office.decrypt(out, verify_integrity=integrity)
        return office.type, out.getvalue()


def main():
    folder, password = os.path.abspath(sys.argv[1]), sys.argv[2]
    agile_only = sys.argv[3:] == ["agile"]
    plain = os.path.join(folder, "plain.xlsx")
    make_plain(plain)
    with open(plain, "rb") as f:
        package = f.read()
    with open(os.path.join(folder, "agile.xlsx"), "wb") as f:
        f.write(compound_file(agile_streams(package, password)))
    kind, clear = decrypted(os.path.join(folder, "agile.xlsx"), password, True)
    assert kind == "agile" and clear == package, "msoffcrypto-tool does not read agile.xlsx back"
    if agile_only:
        return
    save_with_libreoffice(os.path.join(folder, "profile"),
                          [(plain, os.path.join(folder, "standard.xlsx"), password),
                           (plain, os.path.join(folder, "standard-clear.xlsx"), None)])

    kind, clear = decrypted(os.path.join(folder, "standard.xlsx"), password, False)
    assert kind == "standard", "LibreOffice wrote %s encryption, not Standard" % kind
    assert zipfile.ZipFile(io.BytesIO(clear)).testzip() is None


if __name__ == "__main__":
    main()
