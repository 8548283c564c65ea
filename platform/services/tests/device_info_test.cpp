/*
 * Checks the description of platform and window that collectDeviceInfo() builds, then the desktop
 * hand-offs for clipboard and addresses with their recording fakes. Each test calls ensureApp()
 * first, since Qt's window and clipboard functions need an application object.
 */
#include "services/device_info.h"
#include "services/clipboard.h"
#include "services/url_opener.h"
#include "services_test_support.h"

#include <QClipboard>
#include <QWindow>

#include <gtest/gtest.h>

namespace grivvet {
namespace {

TEST(DeviceInfo, ReportsTheRealPlatformAndRuntime) {
  test::ensureApp();
#if defined(Q_OS_LINUX)
  EXPECT_EQ(platformWord(), "linux");
#elif defined(Q_OS_WIN)
  EXPECT_EQ(platformWord(), "windows");
#endif
  const DeviceInfo info = collectDeviceInfo();
  EXPECT_EQ(info.os, platformWord());
  EXPECT_EQ(info.runtimeVersion, QString::fromLatin1(qVersion()));
  EXPECT_FALSE(info.osVersion.isEmpty());
  // A missing locale is accepted, but one that is given must have text.
  if (info.locale) {
    EXPECT_FALSE(info.locale->isEmpty());
  }
}

TEST(DeviceInfo, WithoutAWindowTheSizeIsZeroAndTheRatioOne) {
  test::ensureApp();
  const DeviceInfo info = collectDeviceInfo(nullptr);
  EXPECT_EQ(info.windowWidth, 0);
  EXPECT_EQ(info.windowHeight, 0);
  EXPECT_EQ(info.devicePixelRatio, 1.0);
}

TEST(DeviceInfo, TakesTheWindowsLogicalSize) {
  test::ensureApp();
  QWindow window;
  // The window is not shown; resize() alone sets the size that is read. The pixel ratio depends on
  // the screen, so only its sign is checked.
  window.resize(1280, 720);
  const DeviceInfo info = collectDeviceInfo(&window);
  EXPECT_EQ(info.windowWidth, 1280);
  EXPECT_EQ(info.windowHeight, 720);
  EXPECT_GT(info.devicePixelRatio, 0);
}

TEST(DesktopHandoff, SystemClipboardWritesTextAndFakesRecord) {
  test::ensureApp();
  SystemClipboard clipboard;
  clipboard.setText(QStringLiteral("https://grivvet.example/fight/ABC"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://grivvet.example/fight/ABC");

  FakeClipboard fakeClipboard;
  fakeClipboard.setText(QStringLiteral("one"));
  fakeClipboard.setText(QStringLiteral("two"));
  EXPECT_EQ(fakeClipboard.text(), "two");

  FakeUrlOpener opener;
  opener.succeeds = false;
  EXPECT_FALSE(opener.open(QUrl(QStringLiteral("https://grivvet.example/googlesignin"))));
  // The fake records the address before it returns its result, so failed attempts are counted too.
  EXPECT_EQ(opener.opened.size(), 1);
  EXPECT_FALSE(DesktopUrlOpener().open(QUrl()));  // an invalid address is never handed on
}

}  // namespace
}  // namespace grivvet
