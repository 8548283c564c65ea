// The generated tree as the game's own layers see it: the asset bundle finds every entry through
// its default roots, and every sound decodes through the audio layer, audible and unclipped.
#include "assets/asset_bundle.h"
#include "audio/pcm_decoder.h"
#include "manifest.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(GeneratedAssets, TheAssetBundleFindsEveryEntry) {
  const auto m = artgen::ArtManifest::load(GRIVVET_SOURCE_ROOT "/assets/art_manifest.json");
  grivvet::AssetBundle bundle;  // the default roots: real files first, then the generated tree
  const QStringList keys = bundle.listKeys("assets/");
  for (const auto& e : m.entries)
    EXPECT_TRUE(keys.contains(QString::fromStdString(e.path))) << e.path;
  // A real file wins over a generated one: no entry resolves into both.
  EXPECT_TRUE(bundle.resolve("assets/art_manifest.json").startsWith(GRIVVET_SOURCE_ROOT));
}

TEST(GeneratedSounds, DecodeThroughTheAudioLayer) {
  const auto m = artgen::ArtManifest::load(GRIVVET_SOURCE_ROOT "/assets/art_manifest.json");
  int checked = 0;
  for (const auto& e : m.entries) {
    if (!e.isAudio()) continue;
    SCOPED_TRACE(e.path);
    QString file = QString(GRIVVET_SOURCE_ROOT "/") + QString::fromStdString(e.path);
    if (!QFileInfo::exists(file))
      file = QString(GRIVVET_GENERATED_ROOT "/") + QString::fromStdString(e.path);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const grivvet::PcmData pcm = grivvet::decodePcm(f.readAll());
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_GT(pcm.frames(), 0);
    int peak = 0;
    for (auto s : pcm.samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 32767 / 20) << "inaudible";
    EXPECT_LT(peak, 32700) << "clips";
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

}  // namespace
