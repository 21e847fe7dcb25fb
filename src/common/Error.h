#pragma once
#include <QString>
#include <stdexcept>

namespace tessaly {

// The one exception type of the engine. Its description is what the user sees
// in the error box of the handler that called the failing routine.
class TessalyError : public std::runtime_error {
 public:
  explicit TessalyError(const QString& description)
      : std::runtime_error(description.toStdString()), description_(description) {}
  const QString& description() const { return description_; }

 private:
  QString description_;
};

}  // namespace tessaly
