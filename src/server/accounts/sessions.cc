#include "server/accounts/sessions.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace vondalix::server {
namespace {

constexpr std::size_t kTokenBytes = 32;

Bytes TokenHash(std::string_view token) {
  Bytes hash(crypto_generichash_BYTES);
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return hash;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> SessionStore::Create(std::int64_t accountId, std::int64_t now,
                                                std::int64_t lifetime) {
  if (sodium_init() < 0) return std::nullopt;
  unsigned char random[kTokenBytes];
  randombytes_buf(random, sizeof random);
  char text[sodium_base64_ENCODED_LEN(kTokenBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, random, sizeof random,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  const std::string token(text);
  const DbValue row[] = {TokenHash(token), accountId, now, now + lifetime};
  DbRows stored = db_.Run(
      "INSERT INTO sessions (token_hash, account_id, created_at, expires_at) "
      "VALUES ($1, $2, $3, $4)",
      row);
  if (!stored.status.ok) return std::nullopt;
  return token;
}

std::optional<Account> SessionStore::Find(std::string_view token, std::int64_t now) {
  if (token.empty() || token.size() > 64) return std::nullopt;
  const DbValue params[] = {TokenHash(token), now};
  DbRows rows = db_.Run(
      "SELECT a.id, a.user_name, a.display_name FROM sessions s JOIN accounts a "
      "ON a.id = s.account_id WHERE s.token_hash = $1 AND s.expires_at > $2",
      params);
  if (!rows.status.ok || rows.rows.empty()) return std::nullopt;
  const auto& row = rows.rows[0];
  return Account{AsInt(row[0]), AsText(row[1]), AsText(row[2])};
}

IoStatus SessionStore::Revoke(std::string_view token) {
  const DbValue params[] = {TokenHash(token)};
  return db_.Run("DELETE FROM sessions WHERE token_hash = $1", params).status;
}

IoStatus SessionStore::RevokeAll(std::int64_t accountId) {
  const DbValue params[] = {accountId};
  return db_.Run("DELETE FROM sessions WHERE account_id = $1", params).status;
}

IoStatus SessionStore::RemoveExpired(std::int64_t now) {
  const DbValue params[] = {now};
  return db_.Run("DELETE FROM sessions WHERE expires_at <= $1", params).status;
}

std::string SessionCookieName(Transport transport) {
  return transport == Transport::Tls ? "__Host-vondalix_session" : "vondalix_session";
}

std::string SessionCookie(std::string_view token, Transport transport, std::int64_t maxAgeSeconds) {
  std::string cookie = SessionCookieName(transport) + "=" + std::string(token) +
                       "; Path=/; Max-Age=" + std::to_string(maxAgeSeconds) +
                       "; HttpOnly; SameSite=Strict";
  if (transport == Transport::Tls) cookie += "; Secure";
  return cookie;
}

std::string EndedSessionCookie(Transport transport) { return SessionCookie("", transport, 0); }

std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = std::min(header.find(';'), header.size());
    const std::string_view pair = Trimmed(header.substr(0, end));
    header.remove_prefix(std::min(end + 1, header.size()));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || Trimmed(pair.substr(0, equals)) != name) continue;
    std::string_view value = Trimmed(pair.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

bool OriginAllowed(std::optional<std::string_view> origin, std::string_view host,
                   Transport transport) {
  if (!origin || host.empty()) return false;
  const std::string expected =
      std::string(transport == Transport::Tls ? "https://" : "http://") + Lower(host);
  return Lower(*origin) == expected;
}

}  // namespace vondalix::server
