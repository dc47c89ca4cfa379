"""The independent readers of the text documents: each opens a file of its type, fails on any error or
warning of a reader, and gives back the lines the document holds."""

import email
import email.policy
import html.parser
import os
import subprocess
import tempfile
import xml.etree.ElementTree as ElementTree

SVG = '{http://www.w3.org/2000/svg}'


def run(*args, stdin=None):
    """Runs a reader; its standard output. Fails when it exits with an error or says anything on stderr."""
    r = subprocess.run(args, input=stdin, capture_output=True)
    assert r.returncode == 0 and not r.stderr.strip(), (args[0], r.returncode, r.stderr.decode()[:500])
    return r.stdout.decode('utf-8')


class Paragraphs(html.parser.HTMLParser):
    """The text of each <p> of an HTML text, references resolved, <br> as a line break."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.paragraphs = []
        self.inside = False

    def handle_starttag(self, tag, attrs):
        if tag == 'p':
            self.paragraphs.append('')
            self.inside = True
        elif tag == 'br' and self.inside:
            self.paragraphs[-1] += '\n'

    def handle_endtag(self, tag):
        if tag == 'p':
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.paragraphs[-1] += data


def paragraphs(html_text):
    p = Paragraphs()
    p.feed(html_text)
    p.close()
    return p.paragraphs


def read_xml(path):
    run('xmllint', '--noout', '--huge', path)
    root = ElementTree.parse(path).getroot()
    assert root.tag == 'lines' and all(e.tag == 'line' and len(e) == 0 for e in root), root
    return [e.text or '' for e in root]


def read_html(path):
    import html5lib
    with open(path, 'rb') as f:
        data = f.read()
    assert data.startswith(b'<!DOCTYPE html>'), data[:40]
    # Strict: any parse error raises.
    document = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(data)
    assert document.get('lang'), 'no lang'
    head = document.find('head')
    assert head.find('meta').get('charset') == 'utf-8' and head.find('title') is not None
    body = [e for e in document.find('body') if e.tag is not ElementTree.Comment]
    assert all(e.tag == 'p' for e in body), [e.tag for e in body][:5]
    lines = []
    for p in body:
        text = p.text or ''
        for child in p:
            assert child.tag == 'br', child.tag
            text += '\n' + (child.tail or '')
        lines.append(text)
    return lines


def read_markdown(path):
    """The lines as python3-markdown renders them; pandoc's CommonMark gives the same text, with its
    runs of white space as one space (it keeps no more)."""
    import markdown
    with open(path, encoding='utf-8') as f:
        text = f.read()
    lines = paragraphs(markdown.markdown(text))
    commonmark = paragraphs(run('pandoc', '-f', 'commonmark', '-t', 'html', '--wrap=none', path))
    squeezed = lambda s: ' '.join(filter(None, s.replace('\t', ' ').split(' ')))
    assert [squeezed(l) for l in commonmark] == [squeezed(l) for l in lines], (commonmark[:3], lines[:3])
    return lines


def read_yaml(path):
    import yaml
    run('yamllint', '-s', path)
    with open(path, encoding='utf-8') as f:
        lines = yaml.safe_load(f)
    assert isinstance(lines, list) and all(isinstance(l, str) for l in lines), repr(lines)[:200]
    return lines


def read_svg(path):
    """The lines of the pages. rsvg-convert renders the image, scaled to the largest it draws, where no
    line is longer than 2,000 characters: it takes seconds for 20,000, and its time grows with the
    square of a line's length."""
    run('xmllint', '--noout', '--huge', path)
    root = ElementTree.parse(path).getroot()
    assert root.tag == SVG + 'svg', root.tag
    pages = root.findall(SVG + 'g')
    assert pages, 'no page'
    lines = []
    for page in pages:
        texts = page.findall(SVG + 'text')
        assert len(texts) <= 71 and all(len(t) == 0 for t in texts)
        lines += [t.text or '' for t in texts]
    # Every page but the last is full.
    assert all(len(p.findall(SVG + 'text')) == 71 for p in pages[:-1]), [len(p) for p in pages]
    height = root.get('height')
    assert height.endswith('pt') and int(height[:-2]) == 842 * len(pages), (height, len(pages))
    if max(map(len, lines), default=0) <= 2000:
        zoom = min(1.0, 30000 / (int(height[:-2]) * 96 / 72))  # its pixels are 1/96 in
        with tempfile.TemporaryDirectory() as d:
            run('rsvg-convert', '-z', '%.4f' % zoom, '-o', os.path.join(d, 'page.png'), path)
    return lines


def read_eml(path):
    assert run('file', '-b', path).startswith('RFC 822 mail'), run('file', '-b', path)
    with open(path, 'rb') as f:
        data = f.read()
    assert all(len(l) <= 76 for l in data.split(b'\r\n')[data.split(b'\r\n').index(b''):]), 'a long line'
    message = email.message_from_bytes(data, policy=email.policy.default)
    assert not message.defects, message.defects
    for field in ('From', 'To', 'Subject', 'Date', 'Message-ID', 'MIME-Version'):
        assert message[field] is not None, field
    assert message['Date'].datetime is not None
    body = message.get_body(('plain',))
    assert not body.defects and body['Content-Transfer-Encoding'] == 'quoted-printable', body.defects
    text = body.get_content().replace('\r\n', '\n')
    if not text:
        return []
    assert text.endswith('\n'), repr(text[-20:])
    return text[:-1].split('\n')


READERS = {'.xml': read_xml, '.html': read_html, '.htm': read_html, '.md': read_markdown,
           '.markdown': read_markdown, '.yaml': read_yaml, '.yml': read_yaml, '.svg': read_svg, '.eml': read_eml}


def read(path):
    """The lines of a document of one of the types above, as its readers give them back."""
    return READERS[os.path.splitext(path)[1].lower()](path)
