/*
 * Passes URLs and clipboard text to the desktop through Qt, provided the URL is valid or a GUI
 * application exists.
 */
#include "services/clipboard.h"
#include "services/url_opener.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace grivvet {

bool DesktopUrlOpener::open(const QUrl& url) {
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

void SystemClipboard::setText(const QString& text) {
  // The cast gives null without an application or with a plain QCoreApplication; the text is then
  // dropped.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    app->clipboard()->setText(text);
}

}  // namespace grivvet
