"""Decrypts an encrypted OpenDocument package as its manifest describes it, with python3-cryptography
and hashlib alone: argv is the password and the package. Prints the decrypted content.xml; exits with
an error for a wrong password (the checksum of an entry's first 1,024 deflated bytes disagrees) and
fails on anything the manifest or the package gets wrong."""

import base64
import hashlib
import sys
import xml.etree.ElementTree as ElementTree
import zipfile
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

M = '{urn:oasis:names:tc:opendocument:xmlns:manifest:1.0}'


def decrypt(password, path):
    z = zipfile.ZipFile(path)
    assert z.namelist()[0] == 'mimetype' and z.getinfo('mimetype').compress_type == zipfile.ZIP_STORED
    assert z.testzip() is None
    manifest = ElementTree.fromstring(z.read('META-INF/manifest.xml'))
    parts = {}
    for entry in manifest.iter(M + 'file-entry'):
        name = entry.get(M + 'full-path')
        data = entry.find(M + 'encryption-data')
        if data is None:
            assert name == '/', name
            continue
        algorithm, start, derivation = (data.find(M + t) for t in ('algorithm', 'start-key-generation', 'key-derivation'))
        assert algorithm.get(M + 'algorithm-name') == 'http://www.w3.org/2001/04/xmlenc#aes256-cbc'
        assert start.get(M + 'start-key-generation-name') == 'http://www.w3.org/2000/09/xmldsig#sha256'
        assert derivation.get(M + 'key-derivation-name') == 'PBKDF2'
        assert data.get(M + 'checksum-type') == 'urn:oasis:names:tc:opendocument:xmlns:manifest:1.0#sha256-1k'
        start_key = hashlib.sha256(password.encode('utf-8')).digest()
        key = hashlib.pbkdf2_hmac('sha1', start_key, base64.b64decode(derivation.get(M + 'salt')),
                                  int(derivation.get(M + 'iteration-count')), int(derivation.get(M + 'key-size')))
        iv = base64.b64decode(algorithm.get(M + 'initialisation-vector'))
        assert z.getinfo(name).compress_type == zipfile.ZIP_STORED
        d = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
        raw = d.update(z.read(name)) + d.finalize()
        # The padding's last byte says how long it is (W3C XML Encryption).
        assert 1 <= raw[-1] <= 16
        raw = raw[:-raw[-1]]
        if hashlib.sha256(raw[:1024]).digest() != base64.b64decode(data.get(M + 'checksum')):
            sys.exit('wrong password')
        plain = zlib.decompress(raw, -15)
        assert len(plain) == int(entry.get(M + 'size'))
        ElementTree.fromstring(plain)
        parts[name] = plain
    assert set(parts) == {'styles.xml', 'content.xml'}, sorted(parts)
    return parts['content.xml']


if __name__ == '__main__':
    sys.stdout.buffer.write(decrypt(sys.argv[1], sys.argv[2]))
