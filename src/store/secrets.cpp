// Telling a server location from a store file, and keeping the passwords of
// server locations out of every text that is shown: a location names its
// server as a URI ("postgresql://user:pw@host/db?password=...") or as the
// client library's key=value pairs ("host=/tmp password='a b' dbname=x"),
// and any parameter whose name holds "password" (sslpassword too) is secret.
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "store/open.h"

namespace kestrel::store {
namespace {

constexpr std::string_view kServerSchemes[] = {"postgresql://", "postgres://"};
// What may stand before a key=value pair's keyword in a text, blanks aside.
constexpr std::string_view kKeywordAfter = "?&\"'(";

// A secret's place in a text, and whether it sits in a URI (where it may
// be percent-encoded) or between single quotes (where backslashes escape).
struct Secret {
  size_t pos = 0;
  size_t length = 0;
  bool in_uri = false;
  bool quoted = false;
};

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool KeywordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

size_t SchemeLength(std::string_view s, size_t at) {
  for (std::string_view scheme : kServerSchemes)
    if (s.size() - at >= scheme.size() && text::EqualNoCase(s.substr(at, scheme.size()), scheme)) return scheme.size();
  return 0;
}

bool PasswordLike(std::string_view keyword) {
  static constexpr std::string_view kWord = "password";
  for (size_t i = 0; i + kWord.size() <= keyword.size(); ++i)
    if (text::EqualNoCase(keyword.substr(i, kWord.size()), kWord)) return true;
  return false;
}

// The password of a URI's user part ("scheme://user:secret@host"); `end` is
// where the URI ends in the text.
void UserPassword(std::string_view s, size_t start, size_t end, std::vector<Secret>& out) {
  size_t authority_end = s.find_first_of("/?#", start);
  if (authority_end == std::string_view::npos || authority_end > end) authority_end = end;
  const std::string_view authority = s.substr(start, authority_end - start);
  const size_t at = authority.rfind('@');
  const size_t colon = authority.find(':');
  if (at != std::string_view::npos && colon != std::string_view::npos && colon < at)
    out.push_back(Secret{start + colon + 1, at - colon - 1, true, false});
}

// The value that starts at `pos` after "keyword=": quoted, up to the quote
// that ends it (or the text's end); else up to a blank, and in a URI's
// query up to the next parameter.
Secret ValueAt(std::string_view s, size_t pos, bool in_uri, bool whole_location) {
  if (pos < s.size() && s[pos] == '\'' && !in_uri) {
    size_t end = pos + 1;
    while (end < s.size() && s[end] != '\'') end += s[end] == '\\' ? 2 : 1;
    end = std::min(end, s.size());
    return Secret{pos + 1, end - pos - 1, false, true};
  }
  size_t end = pos;
  while (end < s.size() && (whole_location || !Blank(s[end]))) {
    if (in_uri && (s[end] == '&' || s[end] == '#')) break;
    if (in_uri && !whole_location && (s[end] == '"' || s[end] == '\'')) break;
    end += !in_uri && s[end] == '\\' ? 2 : 1;
  }
  end = std::min(end, s.size());
  return Secret{pos, end - pos, in_uri, false};
}

// Every secret of a text that may hold server locations anywhere in it; or,
// `whole_location`, of one location, whose URI runs to its end whatever it
// holds (a quote or a blank of a malformed one).
std::vector<Secret> Secrets(std::string_view s, bool whole_location) {
  std::vector<Secret> out;
  size_t uri_end = 0;  // the end of the last URI met, whose query is a URI's
  for (size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && KeywordChar(s[i - 1])) continue;
    if (const size_t scheme = SchemeLength(s, i)) {
      uri_end = i + scheme;
      if (whole_location && i == 0) uri_end = s.size();
      while (uri_end < s.size() && !Blank(s[uri_end]) && s[uri_end] != '"' && s[uri_end] != '\'') ++uri_end;
      const size_t before = out.size();
      UserPassword(s, i + scheme, uri_end, out);
      // On after the user's password: what it holds is no parameter.
      i = out.size() > before ? out.back().pos + out.back().length : i + scheme - 1;
      continue;
    }
    // A keyword starts the text, follows a blank or a quote, or is a
    // parameter of a URI: "/srv/password=x.db" is a file's name.
    if (!KeywordChar(s[i]) || (i > 0 && kKeywordAfter.find(s[i - 1]) == std::string_view::npos && !Blank(s[i - 1])))
      continue;
    size_t k = i;
    while (k < s.size() && KeywordChar(s[k])) ++k;
    const std::string_view keyword = s.substr(i, k - i);
    const bool in_uri = i < uri_end && i > 0 && (s[i - 1] == '?' || s[i - 1] == '&');
    size_t eq = k;
    if (!in_uri)
      while (eq < s.size() && Blank(s[eq])) ++eq;
    if (eq < s.size() && s[eq] == '=' && PasswordLike(keyword)) {
      size_t value = eq + 1;
      if (!in_uri)
        while (value < s.size() && Blank(s[value])) ++value;
      const Secret secret = ValueAt(s, value, in_uri, whole_location && in_uri);
      out.push_back(secret);
      i = secret.pos + secret.length;
      continue;
    }
    i = k - 1;
  }
  return out;
}

std::string Masked(std::string s, const std::vector<Secret>& secrets) {
  for (auto it = secrets.rbegin(); it != secrets.rend(); ++it) s.replace(it->pos, it->length, "***");
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A secret as the client library reads it, which its messages may quote:
// percent-decoded in a URI, without its escapes between quotes.
std::string Decoded(std::string_view raw, const Secret& s) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (s.in_uri && raw[i] == '%' && i + 2 < raw.size() && HexDigit(raw[i + 1]) >= 0 && HexDigit(raw[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2]));
      i += 2;
    } else if (!s.in_uri && raw[i] == '\\' && i + 1 < raw.size()) {
      out += raw[++i];
    } else {
      out += raw[i];
    }
  }
  return out;
}

void ReplaceAll(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
    text.replace(at, secret.size(), "***");
}

}  // namespace

bool IsServerLocation(std::string_view location) {
  if (SchemeLength(location, 0) != 0) return true;
  // Key=value pairs: the first word a keyword, an "=" after it.
  size_t i = 0;
  while (i < location.size() && Blank(location[i])) ++i;
  const size_t keyword = i;
  while (i < location.size() && KeywordChar(location[i])) ++i;
  if (i == keyword || std::isdigit(static_cast<unsigned char>(location[keyword])) != 0) return false;
  while (i < location.size() && Blank(location[i])) ++i;
  return i < location.size() && location[i] == '=';
}

std::string MaskedLocation(const std::string& location) {
  if (!IsServerLocation(location)) return location;
  return Masked(location, Secrets(location, true));
}

std::string MaskedText(const std::string& text) { return Masked(text, Secrets(text, false)); }

std::string WithoutPasswords(std::string text, const std::string& location) {
  if (!IsServerLocation(location)) return text;
  for (const Secret& s : Secrets(location, true)) {
    const std::string raw = location.substr(s.pos, s.length);
    ReplaceAll(text, raw);
    ReplaceAll(text, Decoded(raw, s));
  }
  return MaskedText(text);
}

}  // namespace kestrel::store
