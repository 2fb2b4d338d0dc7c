#!/usr/bin/env python3
"""Builds the client's two manuals from docs/manual into data/client.

Each manual is one MHTML file (the HTML page and its pictures in one MIME
multipart/related message), so that the help window opens it as a single
file.  Sources: docs/manual/user.md and admin.md, written in a small subset
of Markdown (# headings, paragraphs, "- " and "1. " lists, **bold**,
![caption](images/name.png)); pictures in docs/manual/images.  The output is
the same for the same sources, so regenerated files only differ where the
sources do.

    python3 scripts/build_manuals.py
"""
import base64
import html
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "docs" / "manual"
OUT = ROOT / "data" / "client"
MANUALS = {"user.md": "使用说明-用户.mht", "admin.md": "使用说明-管理员.mht"}
BOUNDARY = "----=_NextPart_Vantrel_Manual"
# Web-style locations: a browser refuses file: locations inside an archive.
BASE = "http://manual.vantrel.invalid/"

STYLE = """
body { font-family: "Noto Sans CJK SC", "WenQuanYi Micro Hei", "Microsoft YaHei", sans-serif;
       margin: 0 auto; max-width: 920px; padding: 16px 28px; color: #222; line-height: 1.7; }
h1 { background: #3e814e; color: #fff; padding: 10px 16px; font-size: 24px; }
h2 { border-left: 6px solid #90cc46; padding-left: 10px; color: #3e814e; font-size: 19px; margin-top: 28px; }
figure { margin: 12px 0 20px; text-align: center; }
figure img { max-width: 100%; border: 1px solid #bbb; box-shadow: 0 2px 6px rgba(0,0,0,.15); }
figcaption { color: #555; font-size: 13px; }
"""


def inline(text):
    out = html.escape(text, quote=False)
    return re.sub(r"\*\*(.+?)\*\*", r"<b>\1</b>", out)


def to_html(markdown, title):
    body, pictures, lst = [], [], None

    def close_list():
        nonlocal lst
        if lst:
            body.append("</%s>" % lst)
            lst = None

    for raw in markdown.splitlines():
        line = raw.rstrip()
        if not line:
            close_list()
            continue
        m = re.match(r"^(#{1,3}) (.*)$", line)
        if m:
            close_list()
            level = len(m.group(1))
            body.append("<h%d>%s</h%d>" % (level, inline(m.group(2)), level))
            continue
        m = re.match(r"^!\[(.*)\]\((images/[\w.-]+)\)$", line)
        if m:
            close_list()
            pictures.append(m.group(2))
            body.append('<figure><img src="%s" alt="%s"><figcaption>%s</figcaption></figure>'
                        % (m.group(2), html.escape(m.group(1)), inline(m.group(1))))
            continue
        m = re.match(r"^(- |\d+\. )(.*)$", line)
        if m:
            kind = "ul" if m.group(1) == "- " else "ol"
            if lst != kind:
                close_list()
                body.append("<%s>" % kind)
                lst = kind
            body.append("<li>%s</li>" % inline(m.group(2)))
            continue
        close_list()
        body.append("<p>%s</p>" % inline(line))
    close_list()
    page = ('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="utf-8"><title>%s</title>'
            "<style>%s</style></head><body>\n%s\n</body></html>\n" % (html.escape(title), STYLE, "\n".join(body)))
    return page, pictures


def part(content_type, location, data):
    encoded = base64.encodebytes(data).decode("ascii").replace("\n", "\r\n")
    return ("--%s\r\nContent-Type: %s\r\nContent-Transfer-Encoding: base64\r\nContent-Location: %s\r\n\r\n%s"
            % (BOUNDARY, content_type, BASE + location, encoded))


def build(source, target):
    markdown = (SRC / source).read_text(encoding="utf-8")
    title = markdown.splitlines()[0].lstrip("# ").strip()
    page, pictures = to_html(markdown, title)
    subject = "=?utf-8?B?%s?=" % base64.b64encode(title.encode("utf-8")).decode("ascii")
    parts = [part('text/html; charset="utf-8"', "index.html", page.encode("utf-8"))]
    for picture in dict.fromkeys(pictures):
        path = SRC / picture
        if not path.is_file():
            sys.exit("build_manuals: %s names %s, which is missing" % (source, path))
        parts.append(part("image/png", picture, path.read_bytes()))
    message = ("From: <Vantrel manual builder>\r\nSubject: %s\r\nMIME-Version: 1.0\r\n"
               'Content-Type: multipart/related;\r\n\ttype="text/html";\r\n\tboundary="%s"\r\n\r\n'
               "This is a multi-part message in MIME format.\r\n\r\n%s--%s--\r\n"
               % (subject, BOUNDARY, "".join(parts), BOUNDARY))
    (OUT / target).write_bytes(message.encode("ascii"))
    print("build_manuals: %s -> %s (%d pictures)" % (source, OUT / target, len(set(pictures))))


if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    for source, target in MANUALS.items():
        build(source, target)
