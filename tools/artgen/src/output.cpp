/*
 * Lists the asset families with the source files and generator function of each, derives a seed
 * per manifest entry, and writes finished images and sounds to disk. The runner looks a family up
 * by name and calls its generate function with an output path. The save functions create the
 * target folder first, pick the format from the file ending and throw std::runtime_error on
 * failure; a throw that reaches the runner counts as a failed entry.
 */
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <sndfile.h>

#include <stdexcept>

namespace artgen {

const std::vector<Family>& families() {
  // The file names must match the bare names in the source hash list, because the fingerprint
  // looks them up there; a changed file then remakes its family's outputs.
  static const std::vector<Family> all = {
      {"creatures",
       {"creatures.cpp", "creature_rig.h", "creature_rig.cpp", "creature_looks.cpp"},
       generateCreature},
      {"backdrops", {"backdrops.cpp"}, generateBackdrop},
      {"ui", {"ui_plates.cpp"}, generateUiPlate},
      {"icons", {"icon_sheets.cpp"}, generateIconSheet},
      {"effects", {"effect_sheets.cpp"}, generateEffectSheet},
      {"font", {"font_atlas.cpp"}, generateFontAtlas},
      {"sounds", {"sounds.cpp"}, generateSound},
      {"music", {"music.cpp"}, generateMusic},
      {"voices", {"voices.cpp"}, generateVoice},
      {"nature", {"nature_art.cpp"}, generateNatureArt},
      {"entities", {"entity_art.cpp"}, generateEntityArt},
  };
  return all;
}

const Family* findFamily(const std::string& name) {
  for (const auto& f : families())
    if (f.name == name) return &f;
  return nullptr;
}

uint64_t entrySeed(const GenContext& ctx, const AssetEntry& entry) {
  // Depends only on the run seed and the path, so adding or reordering other entries leaves this
  // seed unchanged.
  return hashText(entry.path, ctx.seed * 0x9e3779b97f4a7c15ull + 1);
}

static void makeParent(const QString& file) {
  const QString dir = QFileInfo(file).absolutePath();
  // mkpath also succeeds when the folder already exists, so several saves can share one folder.
  if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create folder " + dir.toStdString());
}

void saveImage(const QImage& image, const QString& file) {
  makeParent(file);
  const bool webp = file.endsWith(".webp");
  QImageWriter writer(file, webp ? "webp" : "png");
  if (webp)
    writer.setQuality(100);  // lossless keeps the hard pixel edges
  else
    writer.setQuality(75);  // zlib level, fast enough and a tenth of the size
  if (!writer.write(image))
    throw std::runtime_error("cannot write " + file.toStdString() + ": " +
                             writer.errorString().toStdString());
}

void saveAudio(const std::vector<float>& samples, int sampleRate, const QString& file) {
  makeParent(file);
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  const bool lossless = file.endsWith(".wav") || file.endsWith(".flac");
  if (file.endsWith(".wav"))
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  else if (file.endsWith(".flac"))
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  else
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  SNDFILE* sf = sf_open(file.toLocal8Bit().constData(), SFM_WRITE, &info);
  if (!sf)
    throw std::runtime_error("cannot write " + file.toStdString() + ": " + sf_strerror(nullptr));
  if (!lossless) {
    // Constant bit rate keeps encoding cheap and the loops' length exact.
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(sf, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
    double level = 0.8;  // about 96 kbit/s mono: plenty for chip sounds
    sf_command(sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level));
  }
  const sf_count_t n = sf_writef_float(sf, samples.data(), sf_count_t(samples.size()));
  // Closing flushes what the encoder still holds, so its result matters as much as the frame
  // count.
  const int rc = sf_close(sf);
  if (n != sf_count_t(samples.size()) || rc != 0)
    throw std::runtime_error("cannot encode " + file.toStdString());
}

}  // namespace artgen
