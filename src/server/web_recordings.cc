/*
 * Answers HTTP requests for recorded games by calling a Recordings store and turning its results
 * into JSON, file downloads or errors. AnswerRecordings splits the target into path and query,
 * builds a Viewer from the query's token and the asker's account, then tries its routes in turn; a
 * path that fits none gives nullopt, so the caller can go on with its own. A change to one
 * recording goes through SwitchOne, which first settles which of the asker's credentials may act.
 */
#include "server/web_recordings.h"

#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/json.hpp>
#include <string_view>

#include "server/http_target.h"
#include "server/wire.h"

namespace vondalix::server {
namespace {

namespace http = boost::beast::http;
namespace json = boost::json;

// An id is exactly 16 lowercase hex digits. The download route puts it into a store lookup and a
// quoted header value, so the check keeps dots, slashes and quotes out of both.
bool IsId(std::string_view id) {
  return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The body must be complete when passed in: prepare_payload derives the length from it here.
// Fields may still be added to the result afterwards.
RecordingResponse Reply(const RecordingRequest& request, http::status status, std::string body,
                        const char* type) {
  RecordingResponse response{status, request.version()};
  response.set(http::field::server, "vondalix-server");
  response.set(http::field::content_type, type);
  response.set(http::field::cache_control, "no-cache");
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

json::object Listed(const RecordingInfo& info) {
  // The length is held in microseconds and listed in seconds: 12,500,000 becomes 12.5.
  return json::object{{"id", info.id},
                      {"started", info.started},
                      {"length", static_cast<double>(info.length) / 1e6},
                      {"rounds", info.rounds},
                      {"title", info.title},
                      {"private", info.isPrivate}};
}

constexpr const char* kJson = "application/json";

// One recording private or listed. A change by the session cookie comes from this server's
// own page; a host link's token is its own authority, as for the host's switch.
RecordingResponse SwitchOne(const RecordingRequest& request, Recordings& recordings,
                            const RecordingAsker& asker, const std::string& id,
                            const Viewer& viewer, const std::string& wanted) {
  // Exactly these two values are taken, so "true", say, is a 400 rather than being read as a
  // request to make the recording public.
  if (wanted != "1" && wanted != "0") {
    return Reply(request, http::status::bad_request,
                 ErrorMessage("give the recording's id and private=1 or private=0"), kJson);
  }
  // A browser can attach the cookie whichever page sends the request, so an account without a
  // token needs the own page as well. A request with a token goes on, carried by the token alone
  // if it came from elsewhere.
  if (viewer.token.empty() && viewer.account && !asker.ownPage) {
    return Reply(request, http::status::forbidden,
                 ErrorMessage("Refused: this request did not come from this server's own page."),
                 kJson);
  }
  // Without the page's Origin, the cookie's account does not act.
  const Viewer acting{viewer.token, asker.ownPage ? viewer.account : std::nullopt};
  switch (recordings.SwitchPrivate(id, wanted == "1", acting)) {
    case PrivacySwitch::Switched:
      return Reply(
          request, http::status::ok,
          json::serialize(json::object{{"t", "private"}, {"id", id}, {"private", wanted == "1"}}),
          kJson);
    case PrivacySwitch::Unknown:
      return Reply(request, http::status::not_found, ErrorMessage("no such recording"), kJson);
    case PrivacySwitch::NotTheOwner:
      return Reply(request, http::status::forbidden,
                   ErrorMessage("Only the one who hosted this game may change who sees it."),
                   kJson);
    // Leaves the switch for the 503 below, which therefore also answers any value without a case
    // of its own.
    case PrivacySwitch::Failed:
      break;
  }
  return Reply(request, http::status::service_unavailable,
               ErrorMessage("The recording's setting cannot be saved just now: try again later."),
               kJson);
}

}  // namespace

std::optional<RecordingResponse> AnswerRecordings(const RecordingRequest& request,
                                                  Recordings& recordings,
                                                  const RecordingAsker& asker) {
  const std::string_view target = request.target();
  // Without a query, find gives npos and substr keeps the whole target. These are views into the
  // request, which must outlive them.
  const std::string_view path = target.substr(0, target.find('?'));
  const Viewer viewer{QueryValue(target, "token"), asker.account};
  const bool reading = request.method() == http::verb::get || request.method() == http::verb::head;

  if (path == "/api/recordings") {
    if (!reading)
      return Reply(request, http::status::method_not_allowed, ErrorMessage("GET lists"), kJson);
    json::array list;
    for (const RecordingInfo& info : recordings.List(viewer)) list.push_back(Listed(info));
    return Reply(request, http::status::ok,
                 json::serialize(json::object{{"t", "recordings"}, {"recordings", list}}), kJson);
  }
  if (path == "/api/recordings/tables") {
    // The glyphs and colours the page draws a replay with, as a table's own hello gives them.
    return Reply(request, http::status::ok, HelloMessage(), kJson);
  }
  if (path == "/api/recordings/private") {
    if (request.method() != http::verb::post) {
      return Reply(request, http::status::method_not_allowed,
                   ErrorMessage("POST makes the recordings private"), kJson);
    }
    const std::string host = QueryValue(target, "host");
    const std::string wanted = QueryValue(target, "private");
    // With both id and host given, host wins and the change goes to that host's recordings. An id
    // alone goes to SwitchOne, which checks wanted itself.
    if (const std::string id = QueryValue(target, "id"); !id.empty() && host.empty())
      return SwitchOne(request, recordings, asker, id, viewer, wanted);
    if (host.empty() || (wanted != "1" && wanted != "0")) {
      return Reply(request, http::status::bad_request,
                   ErrorMessage("give the host link's token and private=1 or private=0"), kJson);
    }
    const int count = recordings.SetPrivateForHost(host, wanted == "1");
    return Reply(request, http::status::ok,
                 json::serialize(json::object{
                     {"t", "private"}, {"private", wanted == "1"}, {"recordings", count}}),
                 kJson);
  }
  constexpr std::string_view kFolder = "/recordings/";
  // Tested before the method, so that a path belonging to another route is passed back rather than
  // answered with a 405.
  if (!path.starts_with(kFolder)) return std::nullopt;
  const std::string_view name = path.substr(kFolder.size());
  const std::size_t dot = name.find('.');
  const std::string_view id = name.substr(0, dot);
  // The kind keeps its dot: "0123456789abcdef.cast" splits into the digits and ".cast". A name
  // without a dot, or with a further suffix as in ".cast.gz", matches neither kind below and gets
  // the 404.
  const std::string_view kind = dot == std::string_view::npos ? "" : name.substr(dot);
  if (!reading) return Reply(request, http::status::method_not_allowed, "", "text/plain");
  if (!IsId(id) || (kind != ".cast" && kind != ".replay"))
    return Reply(request, http::status::not_found, "no such recording\n", "text/plain");
  const RecordingFile file = kind == ".cast" ? RecordingFile::Cast : RecordingFile::Replay;
  const ReadResult read = recordings.Read(std::string(id), file, viewer);
  // Looked at before exists, so that a failed read is told as a 500 and not as a recording that is
  // not there.
  if (!read.status.ok) {
    return Reply(request, http::status::internal_server_error,
                 "the recording cannot be read: " + read.status.error + "\n", "text/plain");
  }
  // A private recording is not known to one without its token, as one that is not there.
  if (!read.exists)
    return Reply(request, http::status::not_found, "no such recording\n", "text/plain");
  RecordingResponse response =
      Reply(request, http::status::ok, std::string(read.bytes.begin(), read.bytes.end()),
            file == RecordingFile::Cast ? "application/x-asciicast" : "application/x-ndjson");
  response.set(http::field::content_disposition,
               "attachment; filename=\"vondalix-" + std::string(id) + std::string(kind) + "\"");
  return response;
}

}  // namespace vondalix::server
