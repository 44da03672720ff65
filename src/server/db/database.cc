#include "server/db/database.h"

#include "server/db/postgres_database.h"
#include "server/db/sqlite_database.h"

namespace vondalix::server {

std::int64_t AsInt(const DbValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  return 0;
}

std::string AsText(const DbValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* bytes = std::get_if<Bytes>(&value)) return {bytes->begin(), bytes->end()};
  return {};
}

Bytes AsBytes(const DbValue& value) {
  if (const auto* bytes = std::get_if<Bytes>(&value)) return *bytes;
  if (const auto* text = std::get_if<std::string>(&value)) return {text->begin(), text->end()};
  return {};
}

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

OpenedDatabase OpenDatabase(const std::string& uri, const std::string& dataFolder) {
  if (StartsWith(uri, "postgresql://") || StartsWith(uri, "postgres://")) {
    return OpenPostgres(uri);
  }
  std::string path = uri;
  if (StartsWith(path, "sqlite:")) path.erase(0, 7);
  if (path.empty()) path = dataFolder + "/vondalix.sqlite3";
  return OpenSqlite(path);
}

std::string RedactedUri(const std::string& uri) {
  // postgresql://user:password@host/... : the password goes, the rest stays for the message.
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return uri;
  const std::size_t at = uri.find('@', scheme + 3);
  const std::size_t slash = uri.find('/', scheme + 3);
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return uri;
  const std::size_t colon = uri.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return uri;
  return uri.substr(0, colon + 1) + "***" + uri.substr(at);
}

}  // namespace vondalix::server
