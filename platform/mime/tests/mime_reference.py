#!/usr/bin/python3
"""Writes generated messages and, beside each, what Python's email package decodes
from it (the reference for the MIME layer): <n>.eml and <n>.json."""
import email
import email.policy
import json
import random
import sys
from email.header import Header
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

out_dir = sys.argv[1]
rng = random.Random(20261217)

WORDS = ["Привет", "мир", "Ёлка", "ёж", "hello", "world", "Grüße", "café", "Ωmega", "spam", "offer", "деньги",
         "ЖЁЛТЫЙ", "a_b", "x=y", "?q?"]
CHARSETS = {"utf-8": None, "koi8-r": "Cyrillic", "windows-1251": "Cyrillic", "iso-8859-5": "Cyrillic",
            "iso-8859-1": "Latin"}


def words_for(charset):
    def fits(word):
        try:
            word.encode(charset)
            return True
        except UnicodeEncodeError:
            return False
    return [w for w in WORDS if fits(w)]


def phrase(charset, count):
    return " ".join(rng.choice(words_for(charset)) for _ in range(count))


def encoded_header(text, charset):
    # Alternate B and Q encodings; Header splits long texts into several words.
    header = Header(text, charset=charset, maxlinelen=40)
    return header.encode()


def make_message(n):
    charset = rng.choice(list(CHARSETS))
    subject = phrase(charset, rng.randint(1, 9))
    sender = phrase(charset, 2)
    body = "\n".join(phrase(charset, rng.randint(1, 12)) for _ in range(rng.randint(1, 6)))
    kind = n % 3
    if kind == 0:
        msg = MIMEText(body, "plain", charset)
    else:
        msg = MIMEMultipart("mixed" if kind == 1 else "alternative")
        msg.attach(MIMEText(phrase(charset, 5), "plain", charset))
        if kind == 1:
            msg.attach(MIMEApplication(bytes(rng.randrange(256) for _ in range(200)), Name="tool.exe"))
        msg.attach(MIMEText(body, "plain", charset))
    msg["Subject"] = encoded_header(subject, charset)
    msg["From"] = encoded_header(sender, charset) + " <sender%d@example.org>" % n
    msg["To"] = "rcpt@example.net"
    return msg


for n in range(24):
    raw = make_message(n).as_bytes()
    parsed = email.message_from_bytes(raw, policy=email.policy.default)
    texts = [p for p in parsed.walk() if not p.is_multipart() and p.get_content_maintype() == "text"]
    expected = {
        "subject": str(parsed["Subject"]),
        "from_address": parsed["From"].addresses[0].addr_spec,
        "last_text": texts[-1].get_content() if texts else "",
    }
    with open("%s/%d.eml" % (out_dir, n), "wb") as f:
        f.write(raw.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
    with open("%s/%d.json" % (out_dir, n), "w", encoding="utf-8") as f:
        json.dump(expected, f, ensure_ascii=False)
