"""Serves the files of a folder over HTTPS on 127.0.0.1, one line per request on its error output.

    https_files.py PORT CERTIFICATE KEY FOLDER

Prints "listening" once it takes connections. A client that refuses the certificate shows up as a
failed handshake, never as a request.
"""
import functools
import http.server
import ssl
import sys

port, certificate, key, folder = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("listening", file=sys.stderr, flush=True)
server.serve_forever()
