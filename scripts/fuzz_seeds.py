#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into <folder>/<target>/, from the project's samples,
packages and the fixed seeds kept beside the targets (fuzz/corpus folders). Each seed carries the
selector bytes its target reads first, so that every sample reaches the reader of its kind.
Usage: scripts/fuzz_seeds.py <folder>"""
import base64
import json
import pathlib
import struct
import sys
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLES = ROOT / "formsengine/data/samples"
PACKAGES = [ROOT / "formsengine/data" / name for name in ("APP11C-CH01", "APP11D-1", "VMF6017C")]
FIXTURES = sorted(p for p in (ROOT / "formsengine/tests/fixtures").iterdir() if (p / "package.def").exists())
KEY = "ABCDEFGHIJKLMNOP"

# The message type index of each sample (formsengine/fuzz/ParseFuzzer.cpp: kTypes), by name prefix;
# the first prefix that fits counts.
TYPE_INDEX = [("opgen", 0), ("optask-comms", 1), ("optask-ew", 2), ("genadmin-d", 5), ("genadmin", 3),
              ("sitrep", 4), ("k05.1", 6)]


def samples():
    return sorted(p for p in SAMPLES.iterdir() if p.suffix in (".txt", ".xml"))


def type_index(path):
    return next(index for prefix, index in TYPE_INDEX if path.name.startswith(prefix))


class Seeds:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)

    def put(self, target, name, data):
        path = self.folder / target / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data if isinstance(data, bytes) else data.encode())

    def copy(self, target, source_folder):
        for path in sorted(pathlib.Path(source_folder).iterdir()):
            self.put(target, path.name, path.read_bytes())


def wire_int(value):
    return struct.pack("<i", value)


def wire_text(text):
    data = text if isinstance(text, bytes) else text.encode()
    return wire_int(len(data)) + data


def package_entries(package):
    """A package folder as the package-content target reads it: "=== <path>" lines and contents."""
    text = b""
    for path in sorted(package.iterdir()):
        text += b"=== " + f"{package.name}/{path.name}".encode() + b"\n" + path.read_bytes()
        if not text.endswith(b"\n"):
            text += b"\n"
    return text


def http(method, target, headers=(), body=b""):
    lines = [f"{method} {target} HTTP/1.0", "Host: 127.0.0.1"] + list(headers)
    if body:
        lines.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def multipart(boundary, name, content):
    return (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{name}\"\r\n"
            f"Content-Type: application/octet-stream\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()


def main():
    seeds = Seeds(sys.argv[1])
    opgen = (SAMPLES / "opgen-valid.txt").read_bytes()
    k051_xml = (SAMPLES / "k05.1-valid.xml").read_bytes()
    packet = (ROOT / "base/mil47001/fuzz/corpus/metadata/packet.bin").read_bytes()

    # The 47001 codec and the message text container.
    seeds.copy("mil47001_packet_fuzzer", ROOT / "base/mil47001/fuzz/corpus/packet")
    seeds.copy("metadata_block_fuzzer", ROOT / "base/mil47001/fuzz/corpus/metadata")

    # Message text: every sample as its own type, strict (0) and correcting (8).
    for path in samples():
        for mode in (0, 8):
            seeds.put("formsengine_parse_fuzzer", f"{path.name}-{mode}", bytes([type_index(path) | mode]) + path.read_bytes())

    # Template files: those the program wrote when messages of the samples were saved as templates.
    seeds.copy("formsengine_template_file_fuzzer", ROOT / "formsengine/fuzz/corpus/templates")

    # Packages: whole archives are made by scripts/fuzz (zip); their files as text entries here.
    for package in PACKAGES + FIXTURES:
        seeds.put("formsengine_package_content_fuzzer", package.name, package_entries(package))

    # Operation arguments: each operation (its index in the list of 93, proxy/OperationTable.h)
    # with the members most operations read; an array for the first.
    members = (ROOT / "WebServer/fuzz/corpus/api/object").read_bytes()
    for index in range(93):
        seeds.put("api_arguments_fuzzer", f"{index}", bytes([index]) + members)
    seeds.put("api_arguments_fuzzer", "array", b"\x00" + (ROOT / "WebServer/fuzz/corpus/api/array").read_bytes())

    # Read mode and message files: every sample.
    for path in samples():
        seeds.put("readmode_message_fuzzer", path.name, b"\x01" + path.read_bytes())
        seeds.put("message_file_fuzzer", f"named-{path.name}", b"\x00" + path.read_bytes())
        seeds.put("message_file_fuzzer", f"uploaded-{path.name}", b"\x01" + path.read_bytes())
    armour = (b"before\n-----BEGIN TEAL BINARY MESSAGE-----\n" + base64.encodebytes(packet) +
              b"-----END TEAL BINARY MESSAGE-----\nafter\n")
    seeds.put("message_file_fuzzer", "armoured", b"\x00" + armour)
    seeds.put("message_file_fuzzer", "packet-vmf", b"\x03" + packet)  # uploaded, ".vmf"
    seeds.put("message_file_fuzzer", "xml", b"\x04" + k051_xml)  # named, ".xml"
    seeds.put("message_file_fuzzer", "bom-utf8", b"\x00\xef\xbb\xbf" + opgen)
    seeds.put("message_file_fuzzer", "bom-utf16le", b"\x00\xff\xfe" + opgen.decode().encode("utf-16-le"))
    seeds.put("message_file_fuzzer", "bom-utf16be", b"\x08\xfe\xff" + opgen.decode().encode("utf-16-be"))

    # HTTP requests: the fixed seeds and one of each session verb of session 1.
    seeds.copy("http_request_fuzzer", ROOT / "WebServer/fuzz/corpus/http")
    ids = f"SessionId=1&SessionKey={KEY}"
    cookie = f"Cookie: SessionMagic1={KEY}"
    form = urllib.parse.urlencode({"func": "echo", "args": "[1]", "SequenceNo": "1"}).encode()
    for name, request in {
        "create": http("GET", f"/zul/createSession?{ids}"),
        "start-page": http("GET", "/zul/", ["Accept-Language: de-DE,en;q=0.5"]),
        "api-form": http("POST", "/zul/api?SessionId=1", [cookie, "Content-Type: application/x-www-form-urlencoded"], form),
        "api-background": http("GET", f"/zul/api?{ids}&func=updateSchemas&hndl=H&notify=N&args=%7B%7D"),
        "keep-alive": http("GET", f"/zul/ka?{ids}&timer=100&limit=1"),
        "cancel": http("GET", f"/zul/cancel?{ids}&handle=H"),
        "download": http("GET", f"/zul/download?{ids}"),
        "email": http("GET", f"/zul/eml?{ids}"),
        "translate": http("GET", f"/zul/translate.xml?{ids}"),
        "custom-view": http("GET", f"/zul/custom/styles/index.htm?{ids}"),
        "help": http("GET", "/zul/help/en/index.html"),
        "kill": http("GET", f"/zul/killSession?{ids}"),
        "upload-message": http("POST", f"/zul/upload?{ids}", ["Content-Type: multipart/form-data; boundary=B0"],
                               multipart("B0", "order.txt", opgen)),
        "upload-package": http("POST", f"/zul/uploadConfigurationPackage?{ids}",
                               ["Content-Type: multipart/form-data; boundary=B1"], multipart("B1", "p.cpk", b"PK\x05\x06" + bytes(18))),
        "other-host": http("GET", f"/zul/api?{ids}&func=echo&args=1", ["Host: example.org"]),
        "other-site": http("GET", f"/zul/api?{ids}&func=echo&args=1",
                           ["Origin: http://pages.example", "Sec-Fetch-Site: cross-site"]),
        "chunked-and-length": http("POST", f"/zul/api?{ids}", ["Transfer-Encoding: chunked"], b"5\r\nfunc=\r\n0\r\n\r\n"),
    }.items():
        seeds.put("http_request_fuzzer", name, request)

    # Upload bodies: the Content-Type line, then the body.
    for name, body in {
        "message": b"multipart/form-data; boundary=B0\n" + multipart("B0", "order.txt", opgen),
        "quoted": b'multipart/form-data; boundary="a b"\n' + multipart("a b", 'n\u00e4me \\"x\\".txt', b"x"),
        "two-parts": b"multipart/form-data; boundary=Z\n--Z\r\nContent-Disposition: form-data; name=\"a\"; "
        b"filename=\"a.txt\"\r\n\r\nA\r\n--Z\r\nContent-Disposition: form-data; name=\"file\"; "
        b"filename=\"b.txt\"\r\n\r\nB\r\n--Z--\r\n",
        "preamble": b"multipart/form-data; boundary=X\npreamble\r\n" + multipart("X", "p.txt", b"--X-not-a-boundary"),
    }.items():
        seeds.put("multipart_upload_fuzzer", name, body)

    # Wire frames. The engine's side: what a front end sends in a session.
    handshake = (wire_text("1") + wire_text("") + wire_int(1) + wire_int(1) + wire_int(0) +
                 wire_text("/nonexistent/session") + wire_text("/nonexistent") + wire_text(KEY) + wire_text("en"))
    opened = json.dumps({"bestMatch": True, "message": opgen.decode()})
    session = (handshake + wire_int(1) + wire_text("loadMessage") + wire_text(opened) +
               wire_int(1) + wire_text("getReadModeMessage") + wire_text("{}") + wire_int(2) + wire_text("@sessionId") +
               wire_text("1") + wire_int(3) + wire_text("@sessionId") + wire_int(5) + wire_int(6) +
               wire_int(4) + wire_text("order.txt") + wire_text("/nonexistent/upload") + wire_int(7) + wire_int(8) + wire_int(9))
    seeds.put("wire_frames_fuzzer", "engine-session", b"\x00" + session)
    seeds.put("wire_frames_fuzzer", "engine-handshake", b"\x00" + handshake)
    # The front end's side: the four exchanges, then what an engine answers to them.
    answers = {
        "front-handshake-call": (bytes([1, 0, 1, 2, 3]), wire_int(4) + wire_int(200) + wire_int(2) + wire_text("step") +
                                 wire_int(1) + wire_int(200) + wire_text("{}") + wire_text("") + wire_text("")),
        "front-documents": (bytes([1, 5, 6, 7, 8]), wire_int(200) + wire_text("m.txt") + wire_text("EXER/X//") +
                            wire_int(472) + wire_text('{"errorCode":50021}') + wire_text("/a/r") + wire_text("")),
        "front-refused": (bytes([1, 0, 1, 4, 1]), wire_int(4) + wire_int(472) + wire_text("refused") + wire_int(1) +
                          wire_int(500) + wire_text("engine failure") + wire_text("") + wire_int(7)),
    }
    for name, (choices, answer) in answers.items():
        seeds.put("wire_frames_fuzzer", name, choices + answer)

    # Stylesheets with the documents they read: the fixed seeds, each with both message XML forms.
    custom_view_xml = (ROOT / "templates/fuzz/corpus/custom-view.xml").read_bytes()
    for path in sorted((ROOT / "templates/fuzz/corpus/stylesheet").iterdir()):
        stylesheet, _, neighbours = path.read_bytes().partition(b"%%\n")
        for xml_name, xml in (("custom", custom_view_xml), ("k05.1", k051_xml)):
            seeds.put("stylesheet_fuzzer", f"{path.name}-{xml_name}",
                      stylesheet + b"%%\n" + xml + (b"%%\n" + neighbours if neighbours else b""))

    # File-dialog patterns: a name, then patterns.
    for index, text in enumerate([
        "order.txt\n*.txt\n*.TLX\n*",
        "n\u00e4me [1].xml\n*[[]1]*\n[^a-m]*\nN\u00c4ME*",
        "a*b?c\na\\*b\\?c\n?*?\n[a-c]*[!-/]?c",
        "report.vmf\n*.[vV][mM][fF]\n[z-a]*\n*\\",
        "back\\slash.txt\nback\\\\slash.*\n[\\]]*\n[]x]*",
    ]):
        seeds.put("file_pattern_fuzzer", f"patterns-{index}", text.encode())

    # Configuration files: the key files with each top key, the option text and configuration.txt.
    data_pickers = (ROOT / "configplugin/defaults/Shared.Editor.DataPickers.xml").read_bytes()
    editor = (ROOT / "configplugin/fuzz/corpus/Shared.Editor.xml").read_bytes()
    seeds.put("config_files_fuzzer", "editor", b"\x00" + editor)
    seeds.put("config_files_fuzzer", "data-pickers", b"\x01" + data_pickers)
    seeds.put("config_files_fuzzer", "server", b"\x02" + editor.replace(b'"Editor"', b'"Server"'))
    seeds.put("config_files_fuzzer", "options", b"\x03Shared=~/config;Personal=$HOME/p;SharedReadOnly=1")
    seeds.put("config_files_fuzzer", "configuration", b"\x04" + (ROOT / "configplugin/configuration.txt").read_bytes())
    seeds.put("config_files_fuzzer", "configuration-absolute",
              b"\x04DLL:   /opt/teal/libtealconfig.so  \r\nOptions: Shared=/etc/teal;Personal=~/teal\r\n")

    # The exchange program's output: plain text, UTF-16 with its mark, the XML form and a status.
    seeds.put("exchange_output_fuzzer", "plain", b"\x00" + opgen.replace(b"\n", b"\r\n"))
    seeds.put("exchange_output_fuzzer", "unicode", b"\x01\xff\xfe" + opgen.decode().encode("utf-16-le"))
    seeds.put("exchange_output_fuzzer", "unicode-bigendian", b"\x01\xfe\xff" + opgen.decode().encode("utf-16-be"))
    seeds.put("exchange_output_fuzzer", "xml", b"\x02" + k051_xml)
    seeds.put("exchange_output_fuzzer", "status", b"\x03sent 1 message\r\n\x00rest")

    # The schema repository's file.
    seeds.copy("schema_repository_fuzzer", ROOT / "templates/fuzz/corpus/repository")

    # Walks of operations (tests/e2e/fuzz/OperationWalkFuzzer.cpp): a message type, a seed, then the
    # walk's choices; one walk for every type, each starting with another operation and round,
    # the later choices spread over the byte range (few seeds: a walk of calls takes a while).
    for message_type in range(7):
        first = (message_type * 5) % 19
        choices = bytes((first * 37 + message_type * 11 + k * 53) % 256 for k in range(48))
        seeds.put("operation_walk_fuzzer", f"type{message_type}",
                  bytes([message_type, message_type + 1, first, message_type % 3]) + choices)

if __name__ == "__main__":
    main()
