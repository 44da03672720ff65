/*
 * Checks and normalises what people type, then keeps accounts and their SSH keys through SQL with
 * bound values. User names pass through UserNameOf and new display names through DisplayNameOf
 * before a statement sees them, so lookups compare the stored lower-case form. Passwords are
 * stored only as hashes, which a successful login may renew. Where a method returns an
 * AccountResult, a failure carries an error, no account and one line of text.
 */
#include "server/accounts/account_store.h"

#include "common/cp437.h"
#include "game/game_session.h"
#include "ui/line_input.h"

namespace vondalix::server {
namespace {

// One text for an unknown name and a wrong password, so the reply does not tell which it was.
constexpr char kWrongLogin[] = "Wrong user name or password.";

// The next character of strict UTF-8 (no overlong forms, no surrogates), or nothing.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int extra = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // The lead byte gives the count of bytes to follow and the top bits of the value. C0 and C1 are
  // left out because they could only begin overlong forms, and 80 to BF because they only continue
  // a character.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // The sum is the index of the last byte needed, so a sequence cut off by the end of the text is
  // refused before it is read.
  if (at + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char next = byte(at + static_cast<std::size_t>(i));
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each following byte adds six bits. For C3 A9 the lead leaves 3, and 3 << 6 | 0x29 gives
    // 0xE9, an e with an acute accent.
    value = (value << 6) | (next & 0x3F);
  }
  // The smallest value that needs 0, 1, 2 or 3 following bytes. E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong.
  const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (value < least[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  // The position moves only on success; after a failure it still points at the offending lead
  // byte.
  at += static_cast<std::size_t>(extra) + 1;
  return value;
}

AccountResult Error(AccountError error, std::string message) {
  return {error, std::nullopt, std::move(message)};
}

AccountResult DatabaseError(const IoStatus& status) {
  return Error(AccountError::Database, "Accounts are not available just now: " + status.error);
}

// Display names are bound as bytes, since code page 437 values above 0x7F are not valid UTF-8 text
// on their own.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::optional<std::string> UserNameOf(std::string_view typed) {
  if (typed.empty() || typed.size() > kMaxUserNameLength) return std::nullopt;
  std::string name;
  for (char c : typed) {
    // Lowers ASCII letters only, whatever the locale.
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const bool letter = lower >= 'a' && lower <= 'z';
    const bool other =
        (lower >= '0' && lower <= '9') || lower == '.' || lower == '_' || lower == '-';
    // While name is still empty only a letter passes, which enforces the first-letter rule:
    // "Bob_7" becomes "bob_7", but "7bob" is refused at its first character.
    if (!letter && (name.empty() || !other)) return std::nullopt;
    name += lower;
  }
  // Compared after lowering, so "PLAY" is refused as well.
  if (name == kAnonymousUser) return std::nullopt;
  return name;
}

std::optional<std::string> DisplayNameOf(std::string_view utf8) {
  std::string name;
  for (std::size_t at = 0; at < utf8.size();) {
    std::optional<char32_t> character = NextCharacter(utf8, at);
    if (!character) return std::nullopt;
    std::optional<std::uint8_t> byte = UnicodeToCp437(*character);
    if (!byte || *byte < 0x20 || *byte == 0x7F) return std::nullopt;
    name += static_cast<char>(*byte);
    // Checked inside the loop, so overlong input is dropped early instead of being converted to
    // its end.
    if (name.size() > static_cast<std::size_t>(kMaxNameLength)) return std::nullopt;
  }
  if (name.empty() || name.back() == ' ' || LineText(name) != name) return std::nullopt;
  return name;
}

const std::string& AccountStore::DummyHash() {
  // Made on first use and kept, at the same cost as real hashes. If hashing fails the string stays
  // empty and the next call tries again.
  if (dummyHash_.empty()) dummyHash_ = HashPassword("not anyone's password", cost_).value_or("");
  return dummyHash_;
}

// Nothing is returned both for a missing row and for a failed query; callers must look at status
// to tell them apart. The hash is written only when a row is found, and may be null if not wanted.
std::optional<Account> AccountStore::Find(const std::string& userName, std::string* hash,
                                          IoStatus& status) {
  const DbValue params[] = {userName};
  DbRows rows = db_.Run(
      "SELECT id, user_name, display_name, password_hash FROM accounts WHERE user_name = $1",
      params);
  status = rows.status;
  if (!rows.status.ok || rows.rows.empty()) return std::nullopt;
  const auto& row = rows.rows[0];
  if (hash != nullptr) *hash = AsText(row[3]);
  return Account{AsInt(row[0]), AsText(row[1]), AsText(row[2])};
}

AccountResult AccountStore::Register(std::string_view userName, std::string_view password,
                                     std::string_view displayNameUtf8, std::int64_t now) {
  std::optional<std::string> name = UserNameOf(userName);
  if (!name) {
    return Error(AccountError::BadUserName,
                 "A user name is 1 to 32 letters, digits, '.', '_' or '-', starting with a "
                 "letter.");
  }
  if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength) {
    return Error(AccountError::BadPassword, "A password has 8 to 1024 characters.");
  }
  std::optional<std::string> display = DisplayNameOf(displayNameUtf8);
  if (!display) {
    return Error(AccountError::BadDisplayName,
                 "A display name is 1 to 9 characters the game can show, without commas.");
  }
  // Comes after the cheap checks, so input that breaks a rule never costs a hash.
  std::optional<std::string> hash = HashPassword(password, cost_);
  if (!hash) return DatabaseError(IoStatus::Fail("out of memory"));
  const DbValue row[] = {*name, BytesOf(*display), *hash, now};
  DbRows inserted = db_.Run(
      "INSERT INTO accounts (user_name, display_name, password_hash, created_at) "
      "VALUES ($1, $2, $3, $4) ON CONFLICT (user_name) DO NOTHING RETURNING id",
      row);
  if (!inserted.status.ok) return DatabaseError(inserted.status);
  // A conflict inserts nothing and so returns no id. Leaving this to the database, without a
  // SELECT beforehand, means two simultaneous registrations of one name cannot both succeed.
  if (inserted.rows.empty()) return Error(AccountError::Taken, "That user name is taken.");
  return {AccountError::None, Account{AsInt(inserted.rows[0][0]), *name, *display}, ""};
}

AccountResult AccountStore::CheckPassword(std::string_view userName, std::string_view password) {
  std::optional<std::string> name = UserNameOf(userName);
  std::string hash;
  std::optional<Account> account;
  IoStatus found;
  // A malformed name or an oversized password skips the query and ends in the same branch as an
  // unknown name.
  if (name && password.size() <= kMaxPasswordLength) account = Find(*name, &hash, found);
  if (!found.ok) return DatabaseError(found);
  if (!account) {
    (void)VerifyPassword(DummyHash(), password.substr(0, kMaxPasswordLength));
    return Error(AccountError::BadPassword, kWrongLogin);
  }
  if (!VerifyPassword(hash, password)) return Error(AccountError::BadPassword, kWrongLogin);
  // Only here are the plain password and its outdated hash both at hand. The update's result is
  // ignored: if it fails, the old hash still works and the login stands.
  if (NeedsRehash(hash, cost_)) {
    if (std::optional<std::string> again = HashPassword(password, cost_)) {
      const DbValue row[] = {*again, account->id};
      (void)db_.Run("UPDATE accounts SET password_hash = $1 WHERE id = $2", row);
    }
  }
  return {AccountError::None, account, ""};
}

AccountResult AccountStore::SetDisplayName(std::int64_t accountId,
                                           std::string_view displayNameUtf8) {
  std::optional<std::string> display = DisplayNameOf(displayNameUtf8);
  if (!display) {
    return Error(AccountError::BadDisplayName,
                 "A display name is 1 to 9 characters the game can show, without commas.");
  }
  const DbValue row[] = {BytesOf(*display), accountId};
  DbRows updated =
      db_.Run("UPDATE accounts SET display_name = $1 WHERE id = $2 RETURNING id, user_name", row);
  if (!updated.status.ok) return DatabaseError(updated.status);
  // RETURNING yields a row only when the id exists, and supplies the user name without a second
  // query.
  if (updated.rows.empty()) return Error(AccountError::BadUserName, "No such account.");
  return {AccountError::None, Account{accountId, AsText(updated.rows[0][1]), *display}, ""};
}

IoStatus AccountStore::AddPublicKey(std::int64_t accountId, const PublicKey& key,
                                    std::int64_t now) {
  // A key already stored is skipped by ON CONFLICT and still reports success, so a caller wanting
  // to tell the person must look first.
  const DbValue row[] = {accountId, key.type, key.blob, key.comment, now};
  return db_
      .Run(
          "INSERT INTO account_keys (account_id, key_type, key_blob, comment, added_at) "
          "VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING",
          row)
      .status;
}

IoStatus AccountStore::RemovePublicKey(std::int64_t accountId, const PublicKey& key) {
  // The key's comment is not part of the match, and deleting a key that is not there is no error.
  const DbValue row[] = {accountId, key.type, key.blob};
  return db_
      .Run("DELETE FROM account_keys WHERE account_id = $1 AND key_type = $2 AND key_blob = $3",
           row)
      .status;
}

std::vector<PublicKey> AccountStore::PublicKeys(std::int64_t accountId) {
  const DbValue params[] = {accountId};
  DbRows rows = db_.Run(
      "SELECT key_type, key_blob, comment FROM account_keys WHERE account_id = $1 "
      "ORDER BY added_at, key_type",
      params);
  std::vector<PublicKey> keys;
  for (const auto& row : rows.rows)
    keys.push_back({AsText(row[0]), AsBytes(row[1]), AsText(row[2])});
  return keys;
}

AccountResult AccountStore::FindByPublicKey(std::string_view userName, const PublicKey& key) {
  std::optional<std::string> name = UserNameOf(userName);
  if (!name) return Error(AccountError::BadUserName, "No such account.");
  // Name and key must match in one joined row, so a key held by another account does not help. An
  // unknown name gets the same answer as a wrong key.
  const DbValue params[] = {*name, key.type, key.blob};
  DbRows rows = db_.Run(
      "SELECT a.id, a.user_name, a.display_name FROM accounts a JOIN account_keys k "
      "ON k.account_id = a.id WHERE a.user_name = $1 AND k.key_type = $2 AND k.key_blob = $3",
      params);
  if (!rows.status.ok) return DatabaseError(rows.status);
  if (rows.rows.empty()) return Error(AccountError::BadPassword, "That key is not this account's.");
  const auto& row = rows.rows[0];
  return {AccountError::None, Account{AsInt(row[0]), AsText(row[1]), AsText(row[2])}, ""};
}

}  // namespace vondalix::server
