#!/usr/bin/env python3
"""Serves the page folder (build/web/site) on the loopback address.

What a static host should do, done with the standard library only: each file
with its own MIME type (.wasm as application/wasm, so the browser compiles it
while it downloads), and the precompressed twin FILE.gz, where the build made
one, sent as FILE with Content-Encoding: gzip to browsers that accept it.

Usage: scripts/serve-web.py [PORT] [DIRECTORY]
"""
import errno
import functools
import http.server
import os
import sys

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json',
    '.wasm': 'application/wasm',
    '.png': 'image/png',
    '.jpg': 'image/jpeg',
    '.webp': 'image/webp',
    '.gz': 'application/gzip',
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split('?')[0].endswith('/'):
            path = os.path.join(path, 'index.html')
        accepts = self.headers.get('Accept-Encoding', '')
        twin = path + '.gz'
        if os.path.isfile(path) and os.path.isfile(twin):
            if 'gzip' not in [part.split(';')[0].strip() for part in accepts.split(',')]:
                return super().send_head()
            try:
                body = open(twin, 'rb')
            except OSError:
                return super().send_head()
            self.send_response(200)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Content-Encoding', 'gzip')
            self.send_header('Content-Length', str(os.fstat(body.fileno()).st_size))
            self.send_header('Vary', 'Accept-Encoding')
            self.end_headers()
            return body
        return super().send_head()

    def end_headers(self):
        # A rebuilt page is seen at the next load, without a stale program.
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8070
    directory = sys.argv[2] if len(sys.argv) > 2 else 'build/web/site'
    handler = functools.partial(Handler, directory=directory)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            print(f'serve-web: port {port} is taken; stop what uses it or give another: ./run.sh --web PORT',
                  file=sys.stderr)
        else:
            print(f'serve-web: cannot serve on port {port}: {error.strerror}', file=sys.stderr)
        return 1
    print(f'Orvane in the browser: http://localhost:{port}/  (Ctrl+C stops the server)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
