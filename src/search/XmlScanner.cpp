#include "search/XmlScanner.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>

namespace tessaly {

namespace {

constexpr size_t npos = std::string::npos;
// Text without a tag is handed over in pieces once this much is waiting.
constexpr size_t kLongText = 1 << 20;
// A tag longer than this is no tag of an Office part.
constexpr size_t kLongestTag = 16 << 20;
constexpr size_t kDeepest = 100000;
// What of a piece is copied after a token cut at the end of the last one.
constexpr size_t kBridge = 512;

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

// Where a name stops, for the quick reading of a tag: white space, the
// tag's end, and what the general reading must judge. ':' is looked at.
struct NameStops {
  bool stop[256] = {};
  constexpr NameStops() {
    for (unsigned char c : {' ', '\t', '\n', '\r', '/', '>', '<', '"', '\'', '=', ':'}) stop[c] = true;
  }
};
constexpr NameStops kNameStops;

// What ends or changes an attribute value: either quote, a reference, and
// white space that becomes a space.
struct ValueStops {
  bool stop[256] = {};
  constexpr ValueStops() {
    for (unsigned char c : {'"', '\'', '&', '\r', '\t', '\n'}) stop[c] = true;
  }
};
constexpr ValueStops kValueStops;

bool IsXmlns(std::string_view name) {
  return name.size() >= 5 && std::memcmp(name.data(), "xmlns", 5) == 0 && (name.size() == 5 || name[5] == ':');
}

bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 8) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (size_t i = 0; i < a.size(); ++i)  // a prefix: a few bytes, no call
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

bool XmlScanner::Feed(std::string_view piece, bool last) {
  if (done_) return true;
  Append(piece);
  last_ = last;
  return Read();
}

bool XmlScanner::Resume() { return done_ || Read(); }

// A piece is read where it lies when nothing of the last one is left over;
// when a little is (a token cut in two), the start of the piece is copied
// after it until that token is read, and the rest is read in place.
void XmlScanner::Append(std::string_view piece) {
  if (borrowed_) {
    buffer_.assign(input_.substr(at_));
    borrowed_ = false;
  } else if (at_ > 0) {
    buffer_.erase(0, at_);
  }
  at_ = 0;
  origin_ = 0;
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
  } else if (buffer_.empty()) {
    input_ = piece;
    borrowed_ = true;
    return;
  } else if (buffer_.size() < kBridge && piece.size() > kBridge) {
    bridgeEnd_ = buffer_.size();
    buffer_.append(piece.substr(0, kBridge));
    rest_ = piece;
  } else {
    buffer_.append(piece);
  }
  input_ = buffer_;
}

bool XmlScanner::Read() {
  for (;;) {
    if (!Scan()) return false;
    if (bridgeEnd_ == npos) break;
    // The cut token runs past the copied start: copy the whole piece.
    buffer_.append(rest_.substr(buffer_.size() - bridgeEnd_));
    input_ = buffer_;
    rest_ = {};
    bridgeEnd_ = npos;
  }
  if (last_) {
    if (at_ < input_.size()) Fail("unclosed token");
    if (!open_.empty() || !rootSeen_) Fail(rootSeen_ ? "unclosed element" : "no element found");
    done_ = true;
  } else if (borrowed_) {  // keep what is left; the piece goes back to the caller
    buffer_.assign(input_.substr(at_));
    input_ = buffer_;
    at_ = 0;
    origin_ = 0;
    borrowed_ = false;
  }
  return true;
}

// Reads tokens until one is not all in the input or an event pauses (then
// false).
bool XmlScanner::Scan() {
  for (;;) {
    if (pause_) {
      pause_ = false;
      return false;
    }
    if (bridgeEnd_ != npos && at_ >= bridgeEnd_) {
      // Past the token that was cut: on in the piece itself.
      at_ -= bridgeEnd_;
      origin_ = bridgeEnd_;
      input_ = rest_;
      rest_ = {};
      bridgeEnd_ = npos;
      buffer_.clear();
      borrowed_ = true;
    }
    const char* base = input_.data();
    // Mostly a tag follows a tag.
    const void* found = at_ >= input_.size() ? nullptr
                        : base[at_] == '<'   ? base + at_
                                             : std::memchr(base + at_, '<', input_.size() - at_);
    if (!found) {
      size_t end = input_.size();
      if (!Final()) {
        if (end - at_ < kLongText) break;
        // A long text: hand over what cannot be cut inside a reference or
        // between a CR and its LF.
        const size_t amp = input_.rfind('&');
        if (amp != npos && amp >= at_ && input_.find(';', amp) == npos) end = amp;
        if (end > at_ && input_[end - 1] == '\r') --end;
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
      if (pause_) continue;
    }
    size_t next = 0;
    if (!ScanTag(lt, next)) {
      if (input_.size() - lt > kLongestTag) Fail("a tag too long");
      break;
    }
    at_ = next;
  }
  return true;
}

// Reads the tag at lt; false when it is not all in the buffer yet.
bool XmlScanner::ScanTag(size_t lt, size_t& next) {
  const std::string_view all(input_);
  if (lt + 1 >= all.size()) return false;
  const char kind = all[lt + 1];
  if (kind == '/') {
    // Mostly the name of the open element and '>'.
    if (!open_.empty()) {
      const Open& top = open_.back();
      const size_t gt = lt + 2 + top.nameSize;
      if (gt < all.size() && all[gt] == '>' &&
          Same(all.substr(lt + 2, top.nameSize), std::string_view(names_).substr(top.nameAt, top.nameSize))) {
        CloseElement();
        next = gt + 1;
        return true;
      }
    }
    const size_t gt = all.find('>', lt + 2);
    if (gt == npos) return false;
    EndTag(Trimmed(all.substr(lt + 2, gt - lt - 2)));
    next = gt + 1;
    return true;
  }
  if (kind == '?') {
    const size_t end = all.find("?>", lt + 2);
    if (end == npos) return false;
    if (origin_ + lt == 0 && !rootSeen_) Declaration(lt, end);
    next = end + 2;
    return true;
  }
  if (kind == '!') {
    auto is = [&](std::string_view head) { return all.substr(lt, head.size()) == head; };
    if (all.size() - lt < 9 && !Final()) return false;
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
  return QuickStartTag(lt, next) || StartTag(lt, next);
}

// The usual start tag in one pass: all in the buffer, a name with at most
// one colon, attributes as name="value" with nothing to decode and no
// namespace declared. Anything else (a tag not all read
// yet, an error, an odd name) is left to StartTag, which then reads it as
// it always has: false here changes nothing.
bool XmlScanner::QuickStartTag(size_t lt, size_t& next) {
  const char* const base = input_.data();
  const char* const end = base + input_.size();
  // A name up to a stop; colon: where its first ':' is.
  auto name = [&](const char*& p, size_t& colon) {
    const char* const at = p;
    colon = npos;
    for (; p < end; ++p) {
      const unsigned char c = uchar(*p);
      if (!kNameStops.stop[c]) continue;
      if (c != ':' || colon != npos) break;
      colon = size_t(p - at);
    }
    return std::string_view(at, size_t(p - at));
  };
  const char* p = base + lt + 1;
  size_t colon = npos;
  const std::string_view qname = name(p, colon);
  if (qname.empty() || p == end || !(IsSpace(*p) || *p == '/' || *p == '>') || open_.size() >= kDeepest) return false;
  attributes_.clear();
  bool empty = false;
  for (;;) {
    while (p < end && IsSpace(*p)) ++p;
    if (p == end) return false;
    if (*p == '>') break;
    if (*p == '/') {
      if (p + 1 == end || p[1] != '>') return false;
      empty = true;
      ++p;
      break;
    }
    size_t attributeColon = npos;
    const std::string_view attribute = name(p, attributeColon);
    while (p < end && IsSpace(*p)) ++p;
    if (attribute.empty() || p == end || *p != '=') return false;
    ++p;
    while (p < end && IsSpace(*p)) ++p;
    if (p == end || (*p != '"' && *p != '\'')) return false;
    const char quote = *p++;
    const char* const valueAt = p;
    while (p < end && !kValueStops.stop[uchar(*p)]) ++p;
    // A value to decode (or the other quote inside), or a namespace
    // declared: the general reading.
    if (p == end || *p != quote || IsXmlns(attribute)) return false;
    AddAttribute(attribute, attributeColon, std::string_view(valueAt, size_t(p - valueAt)));
    ++p;
  }
  Opened(qname, colon, empty);
  next = size_t(p - base) + 1;
  return true;
}

bool XmlScanner::StartTag(size_t lt, size_t& next) {
  const std::string_view all(input_);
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

  // Attributes as written.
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
    const std::string_view value = inside.substr(i + 1, close - i - 1);
    rawAttributes_.push_back({name, value, name.find(':'), FindSpecial(value, 0, true) != npos});
    i = close + 1;
  }
  Element(qname, qname.find(':'), empty,
          std::any_of(rawAttributes_.begin(), rawAttributes_.end(), [](const RawAttribute& a) { return IsXmlns(a.name); }));
  next = gt + 1;
  return true;
}

// The element whose start tag was read (its attributes in rawAttributes_):
// the namespaces it declares (declares: it has xmlns attributes), then its
// start (and end, when empty).
void XmlScanner::Element(std::string_view qname, size_t colon, bool empty, bool declares) {
  const size_t depth = open_.size() + 1;
  if (values_.size() < rawAttributes_.size()) values_.resize(rawAttributes_.size());
  for (size_t k = 0; declares && k < rawAttributes_.size(); ++k) {
    const RawAttribute& a = rawAttributes_[k];
    if (!IsXmlns(a.name)) continue;
    Decode(a.value, values_[k], true);
    bindings_.push_back({std::string(a.name.size() > 5 ? a.name.substr(6) : std::string_view()), values_[k], depth,
                         ++lastId_});
    cached_ = 0;
  }
  attributes_.clear();
  for (size_t k = 0; k < rawAttributes_.size(); ++k) {
    const RawAttribute& a = rawAttributes_[k];
    if (declares && IsXmlns(a.name)) continue;
    std::string_view value = a.value;
    if (a.special) {
      Decode(a.value, values_[k], true);
      value = values_[k];
    }
    AddAttribute(a.name, a.colon, value);
  }
  Opened(qname, colon, empty);
}

// An attribute as the events see it: its namespace's URI (none without a
// prefix), its local name and its value.
void XmlScanner::AddAttribute(std::string_view name, size_t colon, std::string_view value) {
  if (colon == npos || colon == 0) attributes_.push_back({{}, colon == npos ? name : name.substr(1), value});
  else attributes_.push_back({UriOf(FindUri(name.substr(0, colon))), name.substr(colon + 1), value});
}

// The start (and end, when empty) of an element whose attributes are in
// attributes_ and whose namespaces are bound.
void XmlScanner::Opened(std::string_view qname, size_t colon, bool empty) {
  const size_t depth = open_.size() + 1;
  const size_t uriIndex = FindUri(colon == npos ? std::string_view() : qname.substr(0, colon));
  const std::string_view local = colon == npos ? qname : qname.substr(colon + 1);
  rootSeen_ = true;
  uriId_ = IdOf(uriIndex);
  events_.Start(UriOf(uriIndex), local, attributes_);
  if (empty) {
    events_.End(UriOf(uriIndex), local);
    PopBindings(depth);
  } else {
    open_.push_back({names_.size(), qname.size(), qname.size() - local.size(), uriIndex});
    names_.append(qname);
  }
}

void XmlScanner::EndTag(std::string_view qname) {
  if (open_.empty()) Fail("mismatched tag");
  const Open& top = open_.back();
  if (!Same(std::string_view(names_).substr(top.nameAt, top.nameSize), qname)) Fail("mismatched tag");
  CloseElement();
}

void XmlScanner::CloseElement() {
  const Open top = open_.back();
  uriId_ = IdOf(top.uriIndex);
  events_.End(UriOf(top.uriIndex), std::string_view(names_).substr(top.nameAt + top.localAt, top.nameSize - top.localAt));
  PopBindings(open_.size());
  open_.pop_back();
  names_.resize(top.nameAt);
}

void XmlScanner::PopDeclared(size_t depth) {
  while (!bindings_.empty() && bindings_.back().depth == depth) bindings_.pop_back();
  cached_ = 0;
}

// The declaration at the start: only encodings this reader reads.
void XmlScanner::Declaration(size_t at, size_t end) {
  const std::string_view decl = input_.substr(at, end - at);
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
  bool plain = true;
  if (raw.size() <= 64) {  // the usual short text: one look at each byte
    for (const char c : raw) plain &= c != '&' && c != '\r';
  } else {
    plain = !std::memchr(raw.data(), '&', raw.size()) && !std::memchr(raw.data(), '\r', raw.size());
  }
  if (plain) {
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

size_t XmlScanner::LookUp(std::string_view prefix) {
  for (size_t c = 1; c < cached_; ++c)
    if (Same(cache_[c].prefix, prefix)) return cache_[c].index;
  size_t index = npos;
  for (size_t k = bindings_.size(); k-- > 0;) {
    if (Same(bindings_[k].prefix, prefix)) {
      index = bindings_[k].uri.empty() ? npos : k;
      break;
    }
  }
  // The first prefix (mostly the part's own) stays; the others take turns.
  CachedPrefix& slot = cache_[cached_ < std::size(cache_) ? cached_++ : 1 + cacheNext_++ % (std::size(cache_) - 1)];
  slot.prefix.assign(prefix);
  slot.index = index;
  return index;
}

}  // namespace tessaly
