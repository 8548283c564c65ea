/*
 * Checks AssetBundle against real files on disk, and decodeImage() against images encoded on the
 * spot. The fixture fills two root folders and a working directory that reuse some keys with
 * different content, so the value a load returns tells which place it came from. The fixture's
 * tests build their bundle after SetUp has written the files and switched the current directory,
 * which is where the loose lookups start. That directory belongs to the whole process, so TearDown
 * puts the old one back.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "assets/asset_bundle.h"

using namespace grivvet;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  // Opening a file for writing does not create its parent folders, so they are made first.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // ASSERT_TRUE leaves only this helper: a failed open marks the test as failed, but the caller
  // carries on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Two roots (real files first, generated second) and a working directory with loose files.
class AssetBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(real_.isValid() && generated_.isValid() && work_.isValid());
    writeFile(real_.filePath("assets/data/worlds.json"), "real worlds");
    writeFile(real_.filePath("assets/images/a.png"), pngBytes(Qt::red));
    writeFile(generated_.filePath("assets/images/a.png"), pngBytes(Qt::blue));
    writeFile(generated_.filePath("assets/images/b.png"), pngBytes(Qt::green));
    writeFile(generated_.filePath("assets/sounds/hit.mp3"), "mp3");
    writeFile(generated_.filePath("outside.txt"), "not an asset");
    writeFile(work_.filePath("assets/data/worlds.json"), "loose worlds");
    writeFile(work_.filePath("assets/data/extra/x.json"), "x");
    writeFile(work_.filePath("assets/data/particles.json"), "p");
    // Must be read before setCurrent(), or TearDown would return to a temporary folder that is
    // about to be deleted.
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(work_.path());
  }
  void TearDown() override { QDir::setCurrent(previousDir_); }

  // A single-colour image is enough, because one pixel read back identifies the file. PNG is
  // lossless, so that pixel can be compared exactly with the colour passed in.
  static QByteArray pngBytes(QColor color, const char* format = "PNG") {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
  }

  // The order of the list is the priority: a key present in both roots resolves to real_.
  AssetBundle bundle() const { return AssetBundle({real_.path(), generated_.path()}); }

  QTemporaryDir real_, generated_, work_;
  QString previousDir_;
};

}  // namespace

TEST_F(AssetBundleTest, EarlierRootWinsAndManifestListsTheMergedKeys) {
  AssetBundle b = bundle();
  EXPECT_EQ(b.loadImage("assets/images/a.png").pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(b.loadImage("assets/images/b.png").pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(b.listKeys("assets/images/"),
            (QStringList{"assets/images/a.png", "assets/images/b.png"}));
  // The two roots hold six files. a.png counts once although both have it, and outside.txt is left
  // out, which leaves worlds.json, a.png, b.png and hit.mp3.
  EXPECT_EQ(b.listKeys().size(), 4);  // files outside assets/ are not part of the bundle
  EXPECT_TRUE(b.contains("assets/sounds/hit.mp3"));
  EXPECT_FALSE(b.contains("outside.txt"));
}

TEST_F(AssetBundleTest, LooseFolderIsReadFirstOnlyWhenAskedFor) {
  AssetBundle b = bundle();
  EXPECT_EQ(b.loadText("assets/data/worlds.json").value(), "real worlds");
  // The line above already loaded this key, so this also proves that a loose-first request is not
  // answered with the bundle's cached text.
  EXPECT_EQ(b.loadText("assets/data/worlds.json", AssetBundle::Source::LooseFirst).value(),
            "loose worlds");
  // Loose-first falls back to the bundle.
  EXPECT_EQ(b.loadBytes("assets/sounds/hit.mp3", AssetBundle::Source::LooseFirst).value(), "mp3");
  EXPECT_TRUE(AssetBundle::looseExists("assets/data/worlds.json"));
  EXPECT_FALSE(AssetBundle::looseExists("assets/data/none.json"));
  // Names come back without the folder, unlike listKeys(), and sorted: particles.json was written
  // after worlds.json.
  EXPECT_EQ(AssetBundle::looseList("assets/data"),
            (QStringList{"particles.json", "worlds.json"}));  // files only, not recursive
  EXPECT_TRUE(AssetBundle::looseList("assets/nothing").isEmpty());
  EXPECT_EQ(AssetBundle::looseReadText("assets/data/extra/x.json").value(), "x");
  EXPECT_FALSE(AssetBundle::looseReadBytes("assets/none").has_value());
  // The loose-first loads all found something, and the failed static loose lookups must not count
  // as misses of a bundle.
  EXPECT_TRUE(b.misses().isEmpty());
}

TEST_F(AssetBundleTest, TextCacheHoldsUntilEvicted) {
  AssetBundle b = bundle();
  EXPECT_EQ(b.loadText("assets/data/worlds.json").value(), "real worlds");
  // The file changes behind the bundle's back; the next load must still give the old text, which
  // shows that it came from the cache.
  writeFile(real_.filePath("assets/data/worlds.json"), "changed");
  EXPECT_EQ(b.loadText("assets/data/worlds.json").value(), "real worlds");
  EXPECT_TRUE(b.isTextCached("assets/data/worlds.json"));
  b.evict("assets/data/worlds.json");
  EXPECT_FALSE(b.isTextCached("assets/data/worlds.json"));
  EXPECT_EQ(b.loadText("assets/data/worlds.json").value(), "changed");
}

TEST_F(AssetBundleTest, MissesAreRememberedAndNeverFatal) {
  AssetBundle b = bundle();
  EXPECT_FALSE(b.loadText("assets/data/missing.json").has_value());
  EXPECT_TRUE(b.loadImage("assets/images/missing.png").isNull());
  // A second request for the same key through another load method adds no second entry, so the
  // list below has two keys after three failed loads.
  EXPECT_FALSE(b.loadBytes("assets/data/missing.json").has_value());  // counted once
  EXPECT_EQ(b.misses(), (QStringList{"assets/data/missing.json", "assets/images/missing.png"}));

  // Appearing later is not seen until a rescan: a miss is not retried on every frame.
  writeFile(generated_.filePath("assets/data/missing.json"), "now here");
  EXPECT_FALSE(b.loadText("assets/data/missing.json").has_value());
  b.rescan();
  EXPECT_TRUE(b.misses().isEmpty());
  EXPECT_EQ(b.loadText("assets/data/missing.json").value(), "now here");

  // Undecodable images count as misses.
  writeFile(generated_.filePath("assets/images/broken.png"), "not a png");
  // Makes the new file known, so that the null image below comes from decoding and not from an
  // absent key.
  b.rescan();
  EXPECT_TRUE(b.loadImage("assets/images/broken.png").isNull());
  EXPECT_TRUE(b.wasMissed("assets/images/broken.png"));
}

TEST_F(AssetBundleTest, KeysCannotEscapeTheRoots) {
  // Temporary folders are created side by side, so this file lies one step above the roots and the
  // working directory alike. It is outside all of them, so their clean-up does not delete it and
  // the test removes it itself.
  writeFile(QDir(real_.path()).filePath("../secret.txt"), "secret");
  AssetBundle b = bundle();
  // A plain parent step, the same step hidden behind the assets/ prefix, an absolute path to a
  // file that does exist, and a null string.
  for (const QString& key : {QString("../secret.txt"), QString("assets/../../secret.txt"),
                             QDir(real_.path()).filePath("assets/data/worlds.json"), QString()}) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_FALSE(b.loadBytes(key, AssetBundle::Source::LooseFirst).has_value());
    EXPECT_FALSE(AssetBundle::looseReadBytes(key).has_value());
  }
  QFile::remove(QDir(real_.path()).filePath("../secret.txt"));
}

TEST(ImageDecoding, DecodesPngAndWebpIntoPremultiplied) {
  int argc = 0;
  // The application keeps a reference to argc, so argc is declared first and outlives it.
  QGuiApplication app(argc, nullptr);  // image format plugins
  ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("webp"));
  QImage source(3, 2, QImage::Format_ARGB32);
  // Opaque colours are unchanged by premultiplying, which allows exact comparisons after the
  // format conversion. The one blue pixel and the unequal sides would expose shifted pixels or
  // swapped dimensions.
  source.fill(QColor(255, 0, 0, 255));
  source.setPixelColor(1, 1, QColor(0, 0, 255, 255));
  for (const char* format : {"PNG", "WEBP"}) {
    SCOPED_TRACE(format);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);  // lossless WebP
    ASSERT_TRUE(writer.write(source));
    const QImage decoded = decodeImage(bytes);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(decoded.size(), QSize(3, 2));
    EXPECT_EQ(decoded.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(decoded.pixelColor(1, 1), QColor(0, 0, 255));
  }
  EXPECT_TRUE(decodeImage("garbage").isNull());
}
