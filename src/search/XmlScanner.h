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
  // Throws Error.
  bool Feed(std::string_view piece, bool last);
  bool Resume();
  // From an event: stop after it.
  void Pause() { pause_ = true; }

 private:
  struct Binding {
    std::string prefix, uri;
    size_t depth;
  };
  struct Open {
    std::string qname;
    size_t uriIndex;  // into bindings_, or npos
    size_t localAt;
  };

  void Append(std::string_view piece);
  bool Scan();
  bool ScanTag(size_t at, size_t& next);
  bool StartTag(size_t at, size_t& next);
  void EndTag(std::string_view qname);
  void Declaration(size_t at, size_t end);
  void EmitText(std::string_view raw);
  void Decode(std::string_view raw, std::string& out, bool attribute);
  size_t FindUri(std::string_view prefix) const;
  std::string_view UriOf(size_t index) const {
    return index == std::string::npos ? std::string_view() : std::string_view(bindings_[index].uri);
  }
  [[noreturn]] void Fail(const std::string& what) const { throw Error(what, false); }

  Events& events_;
  std::string buffer_;
  size_t at_ = 0;
  bool started_ = false, last_ = false, pause_ = false, rootSeen_ = false, done_ = false;
  QStringDecoder utf16_;
  std::vector<Binding> bindings_;
  std::vector<Open> open_;
  std::vector<Attribute> attributes_;
  std::vector<std::string> values_;
  std::vector<std::pair<std::string_view, std::string_view>> rawAttributes_;
  std::string text_;
};

}  // namespace tessaly
