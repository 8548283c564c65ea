#pragma once
// Writes text to the system clipboard.

#include <QString>
#include <QStringList>

namespace grivvet {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void setText(const QString& text) = 0;
};

// Needs a QGuiApplication.
class SystemClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override;
};

class FakeClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override { written.append(text); }
  // last() must not be called on an empty list, so a null string is returned before the first
  // write.
  QString text() const { return written.isEmpty() ? QString() : written.last(); }
  QStringList written;
};

}  // namespace grivvet
