#pragma once
// A small XML reader for the parts of Office and OpenDocument files: it
// hands over elements (with their namespaces resolved) and text, and
// nothing else. It reads what those parts hold (UTF-8 or UTF-16, the
// predefined entities, character references, CDATA, comments, processing
// instructions) several times as fast as a general parser, because such
// parts are mostly tiny elements (a spreadsheet cell is two elements and
// two attributes in thirty bytes). A document type declaration is refused,
// so no entity but the predefined ones is ever expanded and nothing outside
// the input is ever loaded; an undeclared entity is an error.
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

class XmlScanner {
 public:
  struct Attribute {
    std::string_view uri;  // empty for an attribute without a prefix
    std::string_view local;
    std::string_view value;  // references resolved
  };
  class Events {
   public:
    virtual ~Events() = default;
    virtual void Start(std::string_view uri, std::string_view local, const std::vector<Attribute>& attributes) = 0;
    virtual void End(std::string_view uri, std::string_view local) = 0;
    // A piece of text; one run of text may come in several pieces.
    virtual void Text(std::string_view text) = 0;
  };
  // Malformed input; refused() when it declares a document type.
  class Error : public std::runtime_error {
   public:
    Error(const std::string& what, bool refused) : std::runtime_error(what), refused_(refused) {}
    bool refused() const { return refused_; }

   private:
    bool refused_;
  };

  explicit XmlScanner(Events& events) : events_(events) {}

  // Takes the next piece of input (last: the input ends with it) and reads
  // on. False when an event asked to pause; Resume reads on from there.
  // The piece is read where it lies: it must stay as it is until Feed or
  // the last Resume after it returns true. Throws Error.
  bool Feed(std::string_view piece, bool last);
  bool Resume();
  // From an event: stop after it.
  void Pause() { pause_ = true; }
  // From Start or End: a number for the element's namespace declaration,
  // the same for every element it covers and never given to another; 0
  // for no namespace. Lets a caller classify a namespace once.
  size_t UriId() const { return uriId_; }

 private:
  struct Binding {
    std::string prefix, uri;
    size_t depth;
    size_t id;
  };
  struct Open {
    size_t nameAt;  // the qualified name, in names_
    size_t nameSize;
    size_t localAt;  // from nameAt
    size_t uriIndex;  // into bindings_, or npos
  };
  struct RawAttribute {
    std::string_view name, value;  // as written
    size_t colon;  // in name, or npos
    bool special;  // the value holds a reference or white space to change
  };
  // Recent prefixes and what they resolve to; emptied when bindings_ changes.
  struct CachedPrefix {
    std::string prefix;
    size_t index;
  };

  void Append(std::string_view piece);
  bool Read();
  bool Scan();
  // No more input will come for what is being read.
  bool Final() const { return last_ && bridgeEnd_ == std::string::npos; }
  bool ScanTag(size_t at, size_t& next);
  bool QuickStartTag(size_t at, size_t& next);
  bool StartTag(size_t at, size_t& next);
  void Element(std::string_view qname, size_t colon, bool empty, bool declares);
  void AddAttribute(std::string_view name, size_t colon, std::string_view value);
  void Opened(std::string_view qname, size_t colon, bool empty);
  void EndTag(std::string_view qname);
  void CloseElement();
  // Forgets the namespaces an element at depth declared (mostly none).
  void PopBindings(size_t depth) {
    if (!bindings_.empty() && bindings_.back().depth == depth) PopDeclared(depth);
  }
  void PopDeclared(size_t depth);
  void Declaration(size_t at, size_t end);
  void EmitText(std::string_view raw);
  void Decode(std::string_view raw, std::string& out, bool attribute);
  // The binding of a prefix, or npos; mostly the first one looked up.
  size_t FindUri(std::string_view prefix) {
    if (cached_ > 0 && cache_[0].prefix.size() == prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), cache_[0].prefix.begin()))
      return cache_[0].index;
    return LookUp(prefix);
  }
  size_t LookUp(std::string_view prefix);
  std::string_view UriOf(size_t index) const {
    return index == std::string::npos ? std::string_view() : std::string_view(bindings_[index].uri);
  }
  size_t IdOf(size_t index) const { return index == std::string::npos ? 0 : bindings_[index].id; }
  [[noreturn]] void Fail(const std::string& what) const { throw Error(what, false); }

  Events& events_;
  std::string buffer_;  // what is left of earlier pieces (and a piece's start)
  std::string_view input_;  // being read: buffer_, or a piece where it lies
  bool borrowed_ = false;  // input_ is a piece
  std::string_view rest_;  // the piece whose start follows a cut token in buffer_
  size_t bridgeEnd_ = std::string::npos;  // where that start begins in buffer_
  size_t origin_ = 0;  // where input_ begins in what was left plus the piece
  size_t at_ = 0;
  bool started_ = false, last_ = false, pause_ = false, rootSeen_ = false, done_ = false;
  QStringDecoder utf16_;
  std::vector<Binding> bindings_;
  size_t lastId_ = 0, uriId_ = 0;
  CachedPrefix cache_[4];
  size_t cached_ = 0, cacheNext_ = 0;
  std::vector<Open> open_;
  std::string names_;  // of the open elements, one after another
  std::vector<Attribute> attributes_;
  std::vector<std::string> values_;
  std::vector<RawAttribute> rawAttributes_;
  std::string text_;
};

}  // namespace tessaly
