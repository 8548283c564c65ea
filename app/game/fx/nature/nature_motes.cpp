/*
 * Throws small leaf and clod sprites around a point, cut from one sheet image that sits in a
 * single shared slot. loadNatureMoteSheet fills that slot, and the spawner reads it for the motes
 * it makes. Row, column, position and draw order of the spawned motes come from one shared random
 * stream, so a change in the number or order of draws changes the motes that follow.
 */
#include "fx/nature/nature_motes.h"

#include "engine/image_cache.h"
#include "fx/ability/fx_rulebook.h"

namespace grivvet::game {

namespace {
QImage& moteSheetSlot() {
  static QImage image;
  return image;
}
VisualRandom& moteRng() {
  static VisualRandom rng;
  return rng;
}
}  // namespace

const ThemeCellWidths& natureMoteCellWidths() {
  static const ThemeCellWidths rows = [] {
    ThemeCellWidths out;
    for (const auto& row : kNatureMoteWidths) out.emplace_back(row.begin(), row.end());
    return out;
  }();
  return rows;
}

// A null image is not stored as final: the callback then asks for the shared sheet when it is
// called, so a mote made before the load can still find it.
NatureMote::NatureMote(int column, QImage image, QPointF position, int priority,
                       VisualRandom& random, double size, int row)
    : ThemeMote(
          position, priority, column, row,
          [image] { return image.isNull() ? natureMoteSheet() : image; }, natureMoteCellWidths(),
          std::nullopt, size, random) {}

std::pair<int, int> natureMotePiece(VisualRandom& random, double clodShare) {
  // Clods take any of the six columns of row 1; leaves skip columns 0 and 1 and use 2 to 5 of row
  // 0.
  if (random.nextDouble() < clodShare) return {1, random.nextInt(6)};
  return {0, 2 + random.nextInt(4)};
}

std::vector<NatureMote*> spawnNatureMotes(Component& parent, QPointF at, int count, double size,
                                          double spreadX, double spreadY,
                                          NatureMotesOptions options) {
  std::vector<NatureMote*> out;
  auto& rng = moteRng();
  for (int i = 0; i < count; ++i) {
    const auto [row, column] = natureMotePiece(rng, options.clodShare);
    // The draw is stretched to -1..1 and scaled by spread and size: a draw of 0.75 with spreadX
    // 0.2 and size 256 lands 25.6 to the right.
    const double x = at.x() + (2 * rng.nextDouble() - 1) * spreadX * size;
    const double y = at.y() + (2 * rng.nextDouble() - 1) * spreadY * size;
    // The motes straddle the host: with host priority 10, a draw of 0.4 or more gives 13 and the
    // rest get 8.
    const int priority =
        rng.nextDouble() >= 0.4 ? options.hostPriority + 3 : options.hostPriority - 2;
    out.push_back(parent.add(std::make_unique<NatureMote>(column, natureMoteSheet(), QPointF(x, y),
                                                          priority, rng, size, row)));
  }
  return out;
}

int spawnNatureFloorMotes(Component& game, QPointF at, int count, double fighterBox) {
  NatureMotesOptions o;
  o.clodShare = 0.35;
  return int(spawnNatureMotes(game, at, count, fighterBox, 0.2, 0.03, o).size());
}

bool isNatureFxAbility(const std::optional<QString>& id) {
  return id && fx::ability::natureFxKind(id->toStdString()).has_value();
}

QImage natureMoteSheet() {
  return moteSheetSlot();
}

QCoro::Task<> loadNatureMoteSheet(Component&) {
  // A filled slot is kept, so repeated calls load once; a slot that is still null is tried again
  // on the next call.
  if (moteSheetSlot().isNull())
    moteSheetSlot() = ImageCache::shared().loadNow(QStringLiteral("fx/nature_mote_sheet.png"));
  co_return;
}

}  // namespace grivvet::game
