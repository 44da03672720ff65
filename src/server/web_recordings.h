#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>

#include "server/recording/recordings.h"

namespace vondalix::server {

using RecordingRequest = boost::beast::http::request<boost::beast::http::string_body>;
using RecordingResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Who asks: the account logged in (by the session cookie), and whether the request came from
// this server's own page (its Origin), which a change made by the cookie must.
struct RecordingAsker {
  std::optional<std::int64_t> account;
  bool ownPage = false;
};

// The recordings' routes, or nothing for a request that is none of them:
//   GET  /api/recordings[?token=T]            the recordings listed to the asker, newest first
//   GET  /recordings/ID.cast[?token=T]        the asciicast v2 file, as a download
//   GET  /recordings/ID.replay[?token=T]      the page's replay file (JSON lines)
//   GET  /api/recordings/tables               the glyphs and colours to draw a replay with
//   POST /api/recordings/private?host=T&private=1|0
//                                             the host's recordings private or public
//   POST /api/recordings/private?id=ID&private=1|0[&token=T]
//                                             one recording, by its owner (or the host's token)
// T is a host link's token, which opens that host's private recordings; the account logged in
// opens its own and those of the tables it sat at. One who may not see a private recording is
// answered 404, as for one that is not there. The page replays at /?replay=ID and lists at
// /?recordings.
std::optional<RecordingResponse> AnswerRecordings(const RecordingRequest& request,
                                                  Recordings& recordings,
                                                  const RecordingAsker& asker = {});

}  // namespace vondalix::server
