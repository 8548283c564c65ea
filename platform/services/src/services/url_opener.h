#pragma once
// Opens an address in the system browser.

#include <QList>
#include <QUrl>

namespace grivvet {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when no program could be asked to open it.
  virtual bool open(const QUrl& url) = 0;
};

class DesktopUrlOpener final : public UrlOpener {
 public:
  bool open(const QUrl& url) override;
};

class FakeUrlOpener final : public UrlOpener {
 public:
  bool open(const QUrl& url) override {
    opened.append(url);
    return succeeds;
  }
  bool succeeds = true;
  QList<QUrl> opened;
};

}  // namespace grivvet
