#include "search/XmlScanner.h"

#include <QString>
#include <cctype>
#include <charconv>
#include <cstring>

namespace tessaly {

namespace {

constexpr size_t npos = std::string::npos;
// Text without a tag is handed over in pieces once this much is waiting.
constexpr size_t kLongText = 1 << 20;
// A tag longer than this is no tag of an Office part.
constexpr size_t kLongestTag = 16 << 20;
constexpr size_t kDeepest = 100000;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first byte of s at or after from that a text (or, in an attribute
// value, also a tab or line feed) cannot keep as it is: a reference or a
// CR. (std::string_view::find_first_of calls memchr on its set for every
// byte, which made it most of the reader's time.)
size_t FindSpecial(std::string_view s, size_t from, bool attribute) {
  for (size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '&' || c == '\r' || (attribute && (c == '\t' || c == '\n'))) return i;
  }
  return npos;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view PrefixOf(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view LocalOf(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == npos ? qname : qname.substr(colon + 1);
}

}  // namespace

bool XmlScanner::Feed(std::string_view piece, bool last) {
  if (done_) return true;
  Append(piece);
  last_ = last;
  return Scan();
}

bool XmlScanner::Resume() { return done_ || Scan(); }

void XmlScanner::Append(std::string_view piece) {
  if (at_ > 0) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  if (!started_ && !piece.empty()) {
    started_ = true;
    auto starts = [&](const char* magic, size_t n) { return piece.size() >= n && std::memcmp(piece.data(), magic, n) == 0; };
    if (starts("\xFF\xFE", 2) || starts("<\0?\0", 4)) utf16_ = QStringDecoder(QStringDecoder::Utf16LE);
    else if (starts("\xFE\xFF", 2) || starts("\0<\0?", 4)) utf16_ = QStringDecoder(QStringDecoder::Utf16BE);
    else if (starts("\xEF\xBB\xBF", 3)) piece.remove_prefix(3);
  }
  if (utf16_.isValid()) {
    const QString text = utf16_(QByteArrayView(piece.data(), qsizetype(piece.size())));
    const QByteArray utf8 = text.toUtf8();
    buffer_.append(utf8.constData(), size_t(utf8.size()));
  } else {
    buffer_.append(piece);
  }
}

bool XmlScanner::Scan() {
  for (;;) {
    if (pause_) {
      pause_ = false;
      return false;
    }
    const char* base = buffer_.data();
    const void* found = at_ < buffer_.size() ? std::memchr(base + at_, '<', buffer_.size() - at_) : nullptr;
    if (!found) {
      size_t end = buffer_.size();
      if (!last_) {
        if (end - at_ < kLongText) break;
        // A long text: hand over what cannot be cut inside a reference or
        // between a CR and its LF.
        const size_t amp = buffer_.rfind('&');
        if (amp != npos && amp >= at_ && buffer_.find(';', amp) == npos) end = amp;
        if (end > at_ && buffer_[end - 1] == '\r') --end;
      }
      if (end > at_) EmitText(std::string_view(base + at_, end - at_));
      at_ = end;
      if (!pause_) break;
      continue;
    }
    const size_t lt = size_t(static_cast<const char*>(found) - base);
    if (lt > at_) {
      EmitText(std::string_view(base + at_, lt - at_));
      at_ = lt;
      continue;
    }
    size_t next = 0;
    if (!ScanTag(lt, next)) {
      if (buffer_.size() - lt > kLongestTag) Fail("a tag too long");
      break;
    }
    at_ = next;
  }
  if (last_) {
    if (at_ < buffer_.size()) Fail("unclosed token");
    if (!open_.empty() || !rootSeen_) Fail(rootSeen_ ? "unclosed element" : "no element found");
    done_ = true;
  }
  return true;
}

// Reads the tag at lt; false when it is not all in the buffer yet.
bool XmlScanner::ScanTag(size_t lt, size_t& next) {
  const std::string_view all(buffer_);
  if (lt + 1 >= all.size()) return false;
  const char kind = all[lt + 1];
  if (kind == '/') {
    const size_t gt = all.find('>', lt + 2);
    if (gt == npos) return false;
    EndTag(Trimmed(all.substr(lt + 2, gt - lt - 2)));
    next = gt + 1;
    return true;
  }
  if (kind == '?') {
    const size_t end = all.find("?>", lt + 2);
    if (end == npos) return false;
    if (lt == 0 && !rootSeen_) Declaration(lt, end);
    next = end + 2;
    return true;
  }
  if (kind == '!') {
    auto is = [&](std::string_view head) { return all.substr(lt, head.size()) == head; };
    if (all.size() - lt < 9 && !last_) return false;
    if (is("<!--")) {
      const size_t end = all.find("-->", lt + 4);
      if (end == npos) return false;
      next = end + 3;
      return true;
    }
    if (is("<![CDATA[")) {
      const size_t end = all.find("]]>", lt + 9);
      if (end == npos) return false;
      if (!open_.empty()) events_.Text(all.substr(lt + 9, end - lt - 9));
      next = end + 3;
      return true;
    }
    if (is("<!DOCTYPE")) throw Error("it declares a document type", true);
    Fail("syntax error");
  }
  return StartTag(lt, next);
}

bool XmlScanner::StartTag(size_t lt, size_t& next) {
  const std::string_view all(buffer_);
  // The end of the tag, past any '>' inside a quoted value.
  size_t gt = lt + 1;
  for (;;) {
    if (gt >= all.size()) return false;
    const char c = all[gt];
    if (c == '>') break;
    if (c == '"' || c == '\'') {
      const size_t close = all.find(c, gt + 1);
      if (close == npos) return false;
      gt = close + 1;
      continue;
    }
    if (c == '<') Fail("not well-formed");
    ++gt;
  }
  std::string_view inside = all.substr(lt + 1, gt - lt - 1);
  const bool empty = !inside.empty() && inside.back() == '/';
  if (empty) inside.remove_suffix(1);
  size_t i = 0;
  while (i < inside.size() && !IsSpace(inside[i])) ++i;
  const std::string_view qname = inside.substr(0, i);
  if (qname.empty()) Fail("not well-formed");
  if (open_.size() >= kDeepest) Fail("elements nested too deep");

  // Attributes as written, and the namespaces this element declares.
  const size_t depth = open_.size() + 1;
  rawAttributes_.clear();
  while (i < inside.size()) {
    while (i < inside.size() && IsSpace(inside[i])) ++i;
    if (i >= inside.size()) break;
    const size_t nameAt = i;
    while (i < inside.size() && inside[i] != '=' && !IsSpace(inside[i])) ++i;
    const std::string_view name = inside.substr(nameAt, i - nameAt);
    while (i < inside.size() && IsSpace(inside[i])) ++i;
    if (name.empty() || i >= inside.size() || inside[i] != '=') Fail("not well-formed");
    ++i;
    while (i < inside.size() && IsSpace(inside[i])) ++i;
    if (i >= inside.size() || (inside[i] != '"' && inside[i] != '\'')) Fail("not well-formed");
    const size_t close = inside.find(inside[i], i + 1);
    if (close == npos) Fail("not well-formed");
    rawAttributes_.emplace_back(name, inside.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  values_.resize(rawAttributes_.size());
  for (size_t k = 0; k < rawAttributes_.size(); ++k) {
    const auto& [name, raw] = rawAttributes_[k];
    if (name == "xmlns" || name.substr(0, 6) == "xmlns:") {
      Decode(raw, values_[k], true);
      bindings_.push_back({std::string(name.size() > 5 ? name.substr(6) : std::string_view()), values_[k], depth});
    }
  }
  attributes_.clear();
  for (size_t k = 0; k < rawAttributes_.size(); ++k) {
    const auto& [name, raw] = rawAttributes_[k];
    if (name == "xmlns" || name.substr(0, 6) == "xmlns:") continue;
    std::string_view value = raw;
    if (FindSpecial(raw, 0, true) != npos) {
      Decode(raw, values_[k], true);
      value = values_[k];
    }
    const std::string_view prefix = PrefixOf(name);
    attributes_.push_back({prefix.empty() ? std::string_view() : UriOf(FindUri(prefix)), LocalOf(name), value});
  }

  const size_t uriIndex = FindUri(PrefixOf(qname));
  rootSeen_ = true;
  events_.Start(UriOf(uriIndex), LocalOf(qname), attributes_);
  if (empty) {
    events_.End(UriOf(uriIndex), LocalOf(qname));
    while (!bindings_.empty() && bindings_.back().depth == depth) bindings_.pop_back();
  } else {
    open_.push_back({std::string(qname), uriIndex, qname.size() - LocalOf(qname).size()});
  }
  next = gt + 1;
  return true;
}

void XmlScanner::EndTag(std::string_view qname) {
  if (open_.empty() || open_.back().qname != qname) Fail("mismatched tag");
  const Open& top = open_.back();
  events_.End(UriOf(top.uriIndex), std::string_view(top.qname).substr(top.localAt));
  const size_t depth = open_.size();
  while (!bindings_.empty() && bindings_.back().depth == depth) bindings_.pop_back();
  open_.pop_back();
}

// The declaration at the start: only encodings this reader reads.
void XmlScanner::Declaration(size_t at, size_t end) {
  const std::string_view decl = std::string_view(buffer_).substr(at, end - at);
  if (decl.substr(0, 5) != "<?xml" || (decl.size() > 5 && !IsSpace(decl[5]))) return;
  const size_t key = decl.find("encoding");
  if (key == npos) return;
  const size_t quote = decl.find_first_of("\"'", key);
  if (quote == npos) return;
  const size_t close = decl.find(decl[quote], quote + 1);
  if (close == npos) return;
  std::string name(decl.substr(quote + 1, close - quote - 1));
  for (char& c : name) c = char(std::tolower(uchar(c)));
  if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") return;
  if (name.substr(0, 6) == "utf-16" && utf16_.isValid()) return;
  Fail("unsupported encoding " + name);
}

void XmlScanner::EmitText(std::string_view raw) {
  if (open_.empty()) return;  // white space around the root
  if (!std::memchr(raw.data(), '&', raw.size()) && !std::memchr(raw.data(), '\r', raw.size())) {
    events_.Text(raw);
    return;
  }
  Decode(raw, text_, false);
  events_.Text(text_);
}

// References resolved; a CR LF or a lone CR becomes LF, as in any XML
// reader; in an attribute value, white space becomes a space.
void XmlScanner::Decode(std::string_view raw, std::string& out, bool attribute) {
  out.clear();
  size_t i = 0;
  while (i < raw.size()) {
    const size_t special = FindSpecial(raw, i, attribute);
    if (special == npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, special - i));
    i = special;
    const char c = raw[i];
    if (c != '&') {
      if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += attribute ? ' ' : '\n';
      ++i;
      continue;
    }
    const size_t semi = raw.find(';', i);
    if (semi == npos || semi - i > 12) Fail("undefined entity");
    const std::string_view name = raw.substr(i + 1, semi - i - 1);
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      uint32_t code = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code == 0 ||
          code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        Fail("reference to invalid character number");
      AppendUtf8(out, code);
    } else {
      Fail("undefined entity");
    }
    i = semi + 1;
  }
}

size_t XmlScanner::FindUri(std::string_view prefix) const {
  for (size_t k = bindings_.size(); k-- > 0;)
    if (bindings_[k].prefix == prefix) return bindings_[k].uri.empty() ? npos : k;
  return npos;
}

}  // namespace tessaly
