/*
 * Loads an entity's image strip, measures it, cuts it into frames and works out how large to draw
 * it. loadEntityAnimation fills two maps that last for the process, one of futures and one of
 * measures, both keyed by ability id. The sizing functions read those measures: entityArtSide
 * takes the wanted side and snaps it to the strip's art pixels. A size asked for before the strip
 * is loaded therefore rests on the default measure and may change afterwards. The maps have no
 * lock, so they must not be used from several threads at once.
 */
#include "fx/ability/entity_art.h"

#include <QString>

#include <cmath>
#include <map>
#include <stdexcept>

#include "core/services/asset_delivery_service.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "log/diagnostic_log.h"

namespace grivvet::fx::ability {

namespace {
std::map<std::string, ui::Future<EntityAnimation>, std::less<>>& animations() {
  static std::map<std::string, ui::Future<EntityAnimation>, std::less<>> cache;
  return cache;
}
// The std::less<> comparator lets find take a string_view without building a string.
std::map<std::string, ArtMeasure, std::less<>>& measures() {
  static std::map<std::string, ArtMeasure, std::less<>> cache;
  return cache;
}

// One block size and grid phase: the non-empty blocks, and whether nearly all are uniform.
bool phaseQualifies(const QImage& img, int side, int n, int j, int k) {
  long nonEmpty = 0;
  long uniform = 0;
  const int h = img.height();
  // Blocks start at row j and column k, and one that would stick out past the edge is not visited,
  // so the pixel reads below stay inside the image.
  for (int y = j; y + n <= h; y += n) {
    for (int x = k; x + n <= side; x += n) {
      // Reading a row as 32-bit pixels relies on measureArtNow having converted the image to
      // ARGB32.
      const auto* first = reinterpret_cast<const quint32*>(img.constScanLine(y));
      const quint32 top = first[x];
      bool any = false;
      bool same = true;
      for (int dy = 0; dy < n; ++dy) {
        const auto* row = reinterpret_cast<const quint32*>(img.constScanLine(y + dy));
        for (int dx = 0; dx < n; ++dx) {
          const quint32 p = row[x + dx];
          any = any || qAlpha(p) != 0;
          same = same && p == top;
        }
      }
      // Wholly transparent blocks say nothing about the art's grid and would inflate the uniform
      // share. A block that mixes clear and opaque pixels counts as non-empty but not uniform.
      if (!any) continue;
      ++nonEmpty;
      if (same) ++uniform;
    }
  }
  // One block in a hundred may be mixed: with 200 non-empty blocks, 198 uniform ones are enough.
  // An image with no opaque pixel never qualifies.
  return nonEmpty > 0 && double(uniform) >= 0.99 * double(nonEmpty);
}
}  // namespace

int stripFrameCount(QSize size) {
  if (size.height() <= 0) return 1;
  // A 200 x 64 strip gives 3 frames; the 8 columns left over are not shown.
  return std::max(1, size.width() / size.height());
}

SpriteAnimation entityStripAnimation(const QImage& strip) {
  const int side = strip.height();
  std::vector<Sprite> frames;
  for (int n = 0; n < stripFrameCount(strip.size()); ++n)
    frames.emplace_back(strip, QRectF(n * side, 0, side, side));
  return SpriteAnimation::uniform(std::move(frames), 0.2, Loop::Yes);
}

ArtMeasure measureArtNow(const QImage& image) {
  ArtMeasure m;
  if (image.isNull()) return m;
  // Exact byte comparisons need one layout; ARGB32 (not premultiplied) keeps every value.
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  if (img.isNull()) return m;
  const int w = img.width();
  const int h = img.height();
  // Only the square at the left, the first frame, is measured; later frames may differ without
  // changing the result.
  const int s = std::min(w, h);
  int top = -1, bottom = -1, left = s, right = -1;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const quint32*>(img.constScanLine(y));
    for (int x = 0; x < s; ++x) {
      if (qAlpha(row[x]) == 0) continue;
      if (top < 0) top = y;
      bottom = y;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // Opaque rows 8 to 55 of 64 give 48 / 64 = 0.75. An empty frame counts as 1.0, so that
  // entityWantedSide can divide by it.
  m.artHeightFraction = top < 0 ? 1.0 : double(bottom - top + 1) / h;
  // Larger blocks are tried first because art made of 4-pixel blocks would also pass at 2. Each
  // grid phase is tried since the art need not start at the image's corner. If none qualifies,
  // artPixel stays 1.
  for (int n = 4; n >= 2; --n)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        if (phaseQualifies(img, s, n, j, k)) {
          m.artPixel = n;
          return m;
        }
  return m;
}

ui::Future<ArtMeasure> measureArt(const QImage& image) {
  ui::Completer<ArtMeasure> done;
  done.complete(measureArtNow(image));
  return done.future();
}

double snapToIntegerScale(int artPixel, double frameHeight, double desired, double dpr) {
  if (frameHeight <= 0 || desired <= 0 || artPixel < 1) return desired;
  // The side at which one art pixel covers one device pixel. A frame height of 64 with artPixel 2
  // and dpr 2 gives 16, so the candidates are 16, 32, 48 and 64.
  const double unit = frameHeight / (artPixel * dpr);
  std::vector<double> candidates = {unit, unit * 2, unit * 3, unit * 4};
  // Art without enlarged pixels may also be shrunk by a whole factor; for coarser art that is not
  // offered.
  if (artPixel == 1) candidates.insert(candidates.end(), {unit / 2, unit / 3, unit / 4});
  double best = candidates.front();
  double bestError = std::abs(std::log(best / desired));
  for (double c : candidates) {
    // The log compares ratios, not differences: for a desired 40, both 32 and 48 are 8 away, but
    // 48 wins with 1.2 against 1.25. On an exact tie the earlier candidate stays.
    const double error = std::abs(std::log(c / desired));
    if (error < bestError) {
      best = c;
      bestError = error;
    }
  }
  return best;
}

ui::Future<EntityAnimation> loadEntityAnimation(const std::string& abilityId) {
  auto& cache = animations();
  if (auto it = cache.find(abilityId); it != cache.end()) return it->second;
  ui::Completer<EntityAnimation> done;
  // Stored before the load starts, so any later request finds this future, whether the load
  // succeeds or fails.
  cache.emplace(abilityId, done.future());
  // Only catalogue ids reach here; the path is built from the id alone.
  const QString path =
      QStringLiteral("entities/") + QString::fromStdString(abilityId) + QStringLiteral(".png");
  try {
    auto& images = ImageCache::shared();
    QImage image = images.get(path);
    if (image.isNull()) {
      image = app::AssetDeliveryService::instance().loadImage(path);
      if (image.isNull()) throw std::runtime_error("image not found");
      // The delivery service may have put the image into the cache itself; in that case the cached
      // one is used and not replaced.
      if (images.contains(path))
        image = images.get(path);
      else
        images.put(path, image);
    }
    // The measure is stored before the future completes, so code that continues on the animation
    // already reads the right art pixel.
    measures()[abilityId] = measureArtNow(image);
    done.complete(std::make_shared<const SpriteAnimation>(entityStripAnimation(image)));
  } catch (const std::exception& e) {
    DiagnosticLog::instance().info(
        QStringLiteral("DeployedEntity"),
        QStringLiteral("DeployedEntity: no sprite for %1 (%2)")
            .arg(QString::fromStdString(abilityId), QString::fromUtf8(e.what())));
    // A failure completes with null instead of leaving the waiters hanging. No measure is stored
    // if the image was not found.
    done.complete(nullptr);
  }
  return done.future();
}

int entityStripsRequested() {
  return int(animations().size());
}

// ImageCache is left alone, so the next load may still take its image from there.
void forgetEntityAnimations() {
  animations().clear();
  measures().clear();
}

int artPixelOf(std::string_view abilityId) {
  const auto& m = measures();
  auto it = m.find(abilityId);
  return it == m.end() ? 1 : it->second.artPixel;
}

double artHeightFractionOf(std::string_view abilityId) {
  const auto& m = measures();
  auto it = m.find(abilityId);
  return it == m.end() ? 1.0 : it->second.artHeightFraction;
}

bool isFloorLyingEntity(std::string_view id) {
  return id == "owl_omen" || id == "modular_mine" || id == "proximity_mine" || id == "sigil_mine" ||
         id == "vacuum_wave" || id == "miasma";
}

double entityArtScale(std::string_view id) {
  return id == "missile_bit" || id == "type_a_drone" ? 0.42 : 0.575;
}

double entityWantedSide(std::string_view id, double ownerWidth) {
  if (isFloorLyingEntity(id)) return ownerWidth;
  const double f = artHeightFractionOf(id) > 0 ? artHeightFractionOf(id) : 1.0;
  // Dividing by the art's height fraction makes the opaque art equally tall whatever empty margin
  // a strip has. With an owner width of 100 and a fraction of 0.75 the side is about 58.7; for a
  // drone at scale 0.42 it is about 42.9.
  return ownerWidth * 0.575 * 0.765625 / f * (entityArtScale(id) / 0.575);
}

double entityArtSide(std::string_view id, double ownerWidth, double frameHeight,
                     double devicePixelRatio) {
  // Floor-lying entities are snapped as well. A ratio of zero or less becomes 1, since the
  // snapping divides by it.
  return snapToIntegerScale(artPixelOf(id), frameHeight, entityWantedSide(id, ownerWidth),
                            devicePixelRatio > 0 ? devicePixelRatio : 1.0);
}

}  // namespace grivvet::fx::ability
