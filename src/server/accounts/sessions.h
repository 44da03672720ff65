#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/account_store.h"
#include "server/db/database.h"

namespace vondalix::server {

// How the page reached the server: over TLS (directly, or through a proxy that said so).
enum class Transport { Plain, Tls };

// The page's logins. A session's token is 32 random bytes in unpadded base64url, given to the
// browser once; the database keeps only its BLAKE2b hash, so that a copy of the database opens
// no session. Not shared between threads.
class SessionStore {
 public:
  explicit SessionStore(Database& db) : db_(db) {}

  // A new session for the account, valid for `lifetime` microseconds; nothing on failure.
  std::optional<std::string> Create(std::int64_t accountId, std::int64_t now,
                                    std::int64_t lifetime);
  // The session's account while it is valid.
  std::optional<Account> Find(std::string_view token, std::int64_t now);
  IoStatus Revoke(std::string_view token);
  IoStatus RevokeAll(std::int64_t accountId);
  IoStatus RemoveExpired(std::int64_t now);

 private:
  Database& db_;
};

// The cookie's name: with TLS "__Host-" first, which browsers take only from a secure page,
// for the whole site and no other (no Domain, Path=/), so that no other site can set it.
std::string SessionCookieName(Transport transport);
// The Set-Cookie value of a session: HttpOnly, SameSite=Strict, Path=/, Max-Age, and Secure
// over TLS.
std::string SessionCookie(std::string_view token, Transport transport, std::int64_t maxAgeSeconds);
// The Set-Cookie value that ends the session in the browser.
std::string EndedSessionCookie(Transport transport);
// The value of the first cookie of that name in a Cookie header, if any.
std::optional<std::string> CookieValue(std::string_view header, std::string_view name);

// Whether a WebSocket upgrade's Origin header names the page the server itself serves: the
// same scheme and host (with its port) as the request's Host, letters in any case. A missing
// Origin, "null" and any other site are refused, so that no other page can open a socket in
// a player's name.
bool OriginAllowed(std::optional<std::string_view> origin, std::string_view host,
                   Transport transport);

}  // namespace vondalix::server
