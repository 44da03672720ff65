"""A stand-in for the table server behind the proxy: a WebSocket that first tells what the
proxy sent it (the forwarded address, scheme and host), then echoes; and a plain page at
/page. Prints its port once it listens."""
import asyncio
import http
import json

import websockets


async def handler(socket, path):
    headers = socket.request_headers
    await socket.send(json.dumps({
        "path": path,
        "forwardedFor": headers.get_all("X-Forwarded-For"),
        "proto": headers.get("X-Forwarded-Proto"),
        "host": headers.get("Host"),
    }))
    async for message in socket:
        await socket.send(message)


async def process_request(path, headers):
    if path == "/page":
        proto = headers.get("X-Forwarded-Proto", "")
        return http.HTTPStatus.OK, [("Content-Type", "text/plain")], ("page " + proto).encode()
    return None


async def main():
    async with websockets.serve(handler, "127.0.0.1", 0, process_request=process_request) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


asyncio.run(main())
