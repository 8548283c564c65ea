// The families of generated art. Each family lives in source files of its own, so that an artist
// can replace a whole family with drawn files (a real file under assets/ always wins).
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace artgen {

struct AssetEntry;

struct GenContext {
  uint64_t seed = 0;
  QString fontFile;  // the pixel font, empty when it could not be fetched
};

// Draws or synthesises one manifest entry and writes it to `outFile`. Throws on failure.
using Generator = std::function<void(const AssetEntry&, const GenContext&, const QString& outFile)>;

struct Family {
  std::string name;
  // Its source files (its header when it has one): a change to any regenerates the family's files.
  std::vector<std::string> sources;
  Generator generate;
};

// Source files every family draws with: a change to one regenerates everything.
inline const char* const kSharedSources[] = {"pixel_art.cpp", "pixel_font.cpp", "synth.cpp",
                                             "output.cpp"};

const std::vector<Family>& families();
const Family* findFamily(const std::string& name);

// Per-entry generator seeded from the manifest seed and the entry's path.
uint64_t entrySeed(const GenContext& ctx, const AssetEntry& entry);

// Writes PNG or WebP by the file's extension, creating folders. Throws on failure.
void saveImage(const QImage& image, const QString& file);
// Writes mono float samples (-1..1) as MP3 (or WAV by extension) through libsndfile. Throws.
void saveAudio(const std::vector<float>& samples, int sampleRate, const QString& file);

// Family entry points (one per family).
void generateCreature(const AssetEntry&, const GenContext&, const QString&);
void generateBackdrop(const AssetEntry&, const GenContext&, const QString&);
void generateUiPlate(const AssetEntry&, const GenContext&, const QString&);
void generateIconSheet(const AssetEntry&, const GenContext&, const QString&);
void generateEffectSheet(const AssetEntry&, const GenContext&, const QString&);
void generateFontAtlas(const AssetEntry&, const GenContext&, const QString&);
void generateSound(const AssetEntry&, const GenContext&, const QString&);
void generateMusic(const AssetEntry&, const GenContext&, const QString&);
void generateVoice(const AssetEntry&, const GenContext&, const QString&);
void generateNatureArt(const AssetEntry&, const GenContext&, const QString&);
void generateEntityArt(const AssetEntry&, const GenContext&, const QString&);

// The motif an item's icon cell shows ("i_sword", "i_helmet", ...): chosen by the item's slot and
// the words of its id, so a cell pictures what the catalogue puts there.
std::string itemMotif(const std::string& itemId, int itemSlot);
// The motif of cell `cell` of item sheet `sheet` (1 .. 5); empty when no item uses the cell.
std::string itemMotifForCell(int sheet, int cell);

// The look of every ability icon cell the game shows (each catalogue ability's cell and each row
// of the icon table), by sheet path and cell: "<motif> <element> <accent> <treatment>". No two
// cells share a look.
std::map<std::pair<std::string, int>, std::string> abilityIconLooks();

// Species art is also used by other families (start-screen crowd, portraits, contact sheets).
QImage drawCreatureFrame(const std::string& species, const std::string& pose, int frame, int scale);

}  // namespace artgen
