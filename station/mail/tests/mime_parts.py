#!/usr/bin/python3
# Parses a received message with Python's email package and writes what a mail program would
# show into OUTDIR, one file each: from, to, subject (decoded), date ("<epoch seconds> <UTC offset
# in seconds>", or "none"), headers (the header names, one a line), defects (the parser's
# complaints), text (the decoded text part), and per attachment N (from 1): N.name, N.type, N.bin.
#
# Usage: mime_parts.py MESSAGE OUTDIR
import email
import email.policy
import email.utils
import os
import sys

message = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
outdir = sys.argv[2]


def write(name, text):
    with open(os.path.join(outdir, name), "wb") as f:
        f.write(text.encode("utf-8") if isinstance(text, str) else text)


write("from", str(message["From"]))
write("to", str(message["To"]))
write("subject", str(message["Subject"]))
date = email.utils.parsedate_to_datetime(str(message["Date"])) if message["Date"] else None
if date is None or date.utcoffset() is None:
    write("date", "none")
else:
    write("date", "%d %d" % (int(date.timestamp()), int(date.utcoffset().total_seconds())))
write("headers", "\n".join(message.keys()) + "\n")
defects = [repr(d) for part in message.walk() for d in part.defects]
write("defects", "\n".join(defects))
text = next((p for p in message.walk() if p.get_content_type() == "text/plain" and not p.is_attachment()), None)
# The message arrives with CR LF line ends; a mail program shows lines.
write("text", text.get_content().replace("\r\n", "\n") if text is not None else "")
for n, part in enumerate(message.iter_attachments(), 1):
    write("%d.name" % n, part.get_filename() or "")
    write("%d.type" % n, part.get_content_type())
    write("%d.bin" % n, part.get_payload(decode=True))
