/*
 * Brings the generated assets up to date with the manifest and draws contact sheets for looking
 * them over. generateAll plans first, on one thread: it compares fingerprints with those saved by
 * the last run and queues only what is missing or changed. Worker threads then take jobs from the
 * queue while the main thread handles voices and fonts before joining in, and the new state file
 * is written once the threads have ended. renderContactSheets is separate from that bookkeeping;
 * it reads whatever images exist and leaves gaps for the others.
 */
#include "runner.h"

#include "families.h"
#include "manifest.h"
#include "pixel_art.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace artgen {

using nlohmann::ordered_json;

namespace {

// Lines "<hash>  <path>" as `cmake -E sha1sum` writes them: source file name -> hash.
std::map<std::string, std::string> readSourceHashes(const QString& file) {
  // A name without a slash stays whole, since npos + 1 is 0. If the file cannot be opened the map
  // stays empty, and fingerprint puts a question mark for each source.
  std::map<std::string, std::string> out;
  std::ifstream in(file.toStdString());
  std::string hash, path;
  while (in >> hash >> path) out[path.substr(path.find_last_of('/') + 1)] = hash;
  return out;
}

// What an output was made from: the entry, its family's code and the font it saw.
std::string fingerprint(const AssetEntry& e, const Family& f, const GenContext& ctx,
                        const std::map<std::string, std::string>& sources) {
  auto hashOf = [&](const std::string& file) {
    const auto it = sources.find(file);
    return it == sources.end() ? std::string("?") : it->second;
  };
  std::string s = e.spec->dump();
  for (const auto& source : f.sources) s.append(1, '#').append(hashOf(source));
  // Shared sources go into each fingerprint, so changing one of them remakes the outputs of all
  // families.
  for (const char* shared : kSharedSources) s.append(1, '#').append(hashOf(shared));
  if (e.family == "font") {
    // A font that appears or goes away changes the text, so the atlas is made again.
    s.append(1, '#').append(ctx.fontFile.toStdString());
    s.append(QFileInfo::exists(ctx.fontFile) ? "1" : "0");
  }
  // The run seed starts the hash, so a new seed makes the old fingerprints stop matching.
  return std::to_string(hashText(s, ctx.seed));
}

// Rough weights, used only to sort the queue: a long job started last would keep one thread busy
// while the others idle.
int cost(const AssetEntry& e) {
  if (e.family == "music") return 50;
  if (e.family == "creatures") return 30;
  if (e.family == "voices") return 5;
  return 10;
}

}  // namespace

RunReport generateAll(const ArtManifest& manifest, const RunOptions& options) {
  GenContext ctx;
  ctx.seed = manifest.seed;
  ctx.fontFile = QFileInfo::exists(options.fontFile) ? options.fontFile : QString();
  if (ctx.fontFile.isEmpty())
    std::fprintf(
        stderr,
        "artgen: warning: pixel font %s not found; the bitmap atlas uses the built-in face\n",
        qPrintable(options.fontFile));

  const QString statePath = options.outRoot + "/.artgen_state.json";
  ordered_json state = ordered_json::object();
  {
    // A missing or unparsable state file only costs time: with no records, the outputs are
    // generated again.
    std::ifstream in(statePath.toStdString());
    if (in) try {
        state = ordered_json::parse(in);
      } catch (...) {
        state = ordered_json::object();
      }
    // Valid JSON of another kind, such as a list, would make the lookups by key throw.
    if (!state.is_object()) state = ordered_json::object();
  }

  const auto sources = readSourceHashes(options.sourceHashes);
  RunReport report;
  std::vector<const AssetEntry*> todo;
  // Built afresh instead of editing the old state, so records of entries that failed or left the
  // manifest drop out by themselves.
  ordered_json next = ordered_json::object();
  for (const auto& e : manifest.entries) {
    if (!options.only.isEmpty() && !QString::fromStdString(e.path).startsWith(options.only)) {
      // Entries outside the prefix keep their old record, or the next full run would generate them
      // again.
      if (state.contains(e.path)) next[e.path] = state[e.path];
      continue;
    }
    const QString out = options.outRoot + "/" + QString::fromStdString(e.path);
    if (!options.sourceAssets.isEmpty() &&
        QFileInfo::exists(options.sourceAssets + "/" + QString::fromStdString(e.path))) {
      ++report.real;
      QFile::remove(out);  // the drawn file wins; no stale copy may shadow it in a merged tree
      continue;
    }
    const Family* f = findFamily(e.family);
    if (!f) {
      std::fprintf(stderr, "artgen: %s: unknown family %s\n", e.path.c_str(), e.family.c_str());
      ++report.failed;
      continue;
    }
    const std::string fp = fingerprint(e, *f, ctx, sources);
    // The record alone is not enough: a deleted output must be made again even if its inputs are
    // unchanged.
    if (QFileInfo::exists(out) && state.value(e.path, std::string{}) == fp) {
      ++report.upToDate;
      next[e.path] = fp;
      continue;
    }
    todo.push_back(&e);
  }
  // Generated files that left the manifest are removed, so the merged tree only holds listed
  // assets.
  if (options.only.isEmpty())
    for (const auto& [path, fp] : state.items())
      if (!manifest.find(path)) QFile::remove(options.outRoot + "/" + QString::fromStdString(path));

  // Longest jobs first. Voices share one speech engine and the atlas uses the font engine: both
  // run on the main thread, one after another.
  std::stable_sort(todo.begin(), todo.end(), [](auto* a, auto* b) { return cost(*a) > cost(*b); });
  // Splitting after the sort keeps both lists in order, costliest first. The voices list takes the
  // font entries as well.
  std::vector<const AssetEntry*> voices, rest;
  for (auto* e : todo) (e->family == "voices" || e->family == "font" ? voices : rest).push_back(e);

  // Guards next and the report counts, which several threads change, and keeps error lines from
  // mixing.
  std::mutex mu;
  std::atomic<size_t> cursor{0};
  auto runOne = [&](const AssetEntry& e) {
    const Family* f = findFamily(e.family);
    const QString out = options.outRoot + "/" + QString::fromStdString(e.path);
    try {
      // Runs outside the lock, so that outputs can be made in parallel.
      f->generate(e, ctx, out);
      std::lock_guard lock(mu);
      next[e.path] = fingerprint(e, *f, ctx, sources);
      ++report.generated;
    } catch (const std::exception& ex) {
      // No record is stored for a failed entry, so the next run tries it again.
      std::lock_guard lock(mu);
      std::fprintf(stderr, "artgen: %s: %s\n", e.path.c_str(), ex.what());
      ++report.failed;
    }
  };
  auto worker = [&](bool takeVoices) {
    if (takeVoices)
      for (auto* e : voices) runOne(*e);
    // The atomic cursor++ hands out each index once across the threads; the main thread joins in
    // after its own list.
    for (size_t i = cursor++; i < rest.size(); i = cursor++) runOne(*rest[i]);
  };
  const int jobs = std::max(1, options.jobs);
  std::vector<std::thread> pool;
  // With jobs = 4 this starts three threads, as the main thread is the fourth; jobs = 1 starts
  // none. They start before worker(true), so other work goes on during the voices.
  for (int j = 1; j < jobs; ++j) pool.emplace_back(worker, false);
  worker(true);
  // next must be complete and no longer changing before it is written below.
  for (auto& t : pool) t.join();

  // An ofstream does not create folders, and the root may not exist if nothing was generated.
  QDir().mkpath(options.outRoot);
  std::ofstream(statePath.toStdString()) << next.dump(1);
  return report;
}

void renderContactSheets(const ArtManifest& manifest, const RunOptions& options,
                         const QString& outDir) {
  QDir().mkpath(outDir);
  // A drawn file comes before the generated one, the same precedence as in generateAll.
  auto resolve = [&](const std::string& path) {
    const QString real = options.sourceAssets + "/" + QString::fromStdString(path);
    return QFileInfo::exists(real) ? real : options.outRoot + "/" + QString::fromStdString(path);
  };
  // Creatures: one row per species: the first idle frame and every pose.
  std::vector<std::string> species, poses = {"idle",   "attack", "jump",   "block",  "win",  "lose",
                                             "damage", "cast",   "charge", "crouch", "lunge"};
  if (manifest.lists.count("species")) species = manifest.lists.at("species");
  const int cell = 128;
  // The two extra columns hold the reference and intro images: 11 poses give 13 columns, 1664
  // pixels.
  QImage sheet(cell * int(poses.size() + 2), cell * int(species.size()), QImage::Format_ARGB32);
  sheet.fill(QColor(0x3a, 0x44, 0x5c));
  {
    QPainter p(&sheet);
    for (size_t r = 0; r < species.size(); ++r) {
      for (size_t c = 0; c < poses.size() + 2; ++c) {
        QImage img;
        if (c < poses.size()) {
          img.load(resolve("assets/images/characters/" + species[r] + "/" + poses[c] + ".png"));
          // The idle sheet is taken as 8 by 8 frames, so the first one is an eighth of each side
          // at the top left.
          if (c == 0 && !img.isNull()) img = img.copy(0, 0, img.width() / 8, img.height() / 8);
        } else if (c == poses.size()) {
          img.load(resolve("assets/images/characters/" + species[r] + "/reference.png"));
        } else {
          img.load(resolve("assets/images/characters/" + species[r] + "/intro.png"));
        }
        if (img.isNull()) continue;
        p.fillRect(QRect(int(c) * cell, int(r) * cell, cell, cell),
                   ((r + c) % 2) ? QColor(0x44, 0x50, 0x6a) : QColor(0x3a, 0x44, 0x5c));
        p.drawImage(QRect(int(c) * cell, int(r) * cell, cell, cell), img);
      }
    }
  }
  sheet.save(outDir + "/creatures.png");

  // Portraits as the portrait control crops the reference images: the image point at
  // (0.5 + dx, 0.5 + dy) of its side in the middle of the square, the side zoomed by the scale.
  if (const AssetEntry* ref = manifest.find("assets/images/characters/bear/reference.png")) {
    const int side = 128;
    QImage sheet(side * 10, side * 2, QImage::Format_ARGB32);
    sheet.fill(QColor(0x27, 0x1c, 0x14));
    QPainter p(&sheet);
    for (size_t i = 0; i < species.size() && i < 20; ++i) {
      // One manifest entry carries the crops of all species as dx, dy and scale; a species without
      // the three numbers is skipped.
      const auto crop = ref->numbers("portraits", species[i]);
      QImage img(resolve("assets/images/characters/" + species[i] + "/reference.png"));
      if (crop.size() != 3 || img.isNull()) continue;
      const QRect box(int(i % 10) * side + 8, int(i / 10) * side + 8, side - 16, side - 16);
      const double s = box.width(), drawn = crop[2] * s;
      p.setClipRect(box);
      p.fillRect(box, QColor(0x54, 0x37, 0x29));
      // With box side 112 and crop 0.1, 0, 2 the image is drawn 224 wide, its left edge at 56 -
      // 0.6 * 224 = -78.4 from the box; the clip cuts off what sticks out.
      p.drawImage(QRectF(box.left() + s / 2 - (crop[0] + 0.5) * drawn,
                         box.top() + s / 2 - (crop[1] + 0.5) * drawn, drawn, drawn),
                  img);
      p.setClipping(false);
    }
    p.end();
    sheet.save(outDir + "/portraits.png");
  }

  // Worlds as a battle shows them: far, near, two fighters on the floor line, foreground.
  std::vector<std::string> worlds;
  if (manifest.lists.count("world")) worlds = manifest.lists.at("world");
  if (!worlds.empty() && species.size() >= 2) {
    const int sw = 640, sh = 360;
    // Three worlds a row, rounded up: 7 worlds give (7 + 2) / 3 = 3 rows.
    QImage stage(sw * 3, sh * int((worlds.size() + 2) / 3), QImage::Format_ARGB32);
    stage.fill(Qt::black);
    QPainter p(&stage);
    for (size_t i = 0; i < worlds.size(); ++i) {
      const QRect box(int(i % 3) * sw, int(i / 3) * sh, sw, sh);
      p.setClipRect(box);
      const std::string dir = "assets/images/backgrounds/" + worlds[i] + "/";
      auto layer = [&](const char* f) {
        QImage img(resolve(dir + f));
        if (!img.isNull()) p.drawImage(box, img);
      };
      layer("bg_far.png");
      layer("bg_near.png");
      // In a box 360 high the floor lies 316 below its top and a fighter is 125 pixels square, its
      // bottom edge on that line.
      const int floorY = box.top() + int(sh * 0.88), side = sh * 250 / 720;
      for (int k = 0; k < 2; ++k) {
        // World 0 takes species 0 and 1, world 1 takes 2 and 3, wrapping at the end; with at least
        // two species the pair differ.
        QImage f(resolve("assets/images/characters/" + species[(i * 2 + k) % species.size()] +
                         "/idle.png"));
        if (f.isNull()) continue;
        f = f.copy(0, 0, f.width() / 8, f.height() / 8);
        if (k == 1) f = f.mirrored(true, false);
        const int cx = box.left() + (k == 0 ? sw * 3 / 10 : sw * 7 / 10);
        p.drawImage(QRect(cx - side / 2, floorY - side, side, side), f);
      }
      layer("fg.png");
    }
    p.end();
    stage.save(outDir + "/worlds.png");
  }

  // Nature art: the overgrowth stages placed on a near backdrop by their description, then every
  // vine sheet's frames (every other one) on a dark ground.
  {
    const int w = 1536, h = 864;
    // Sets aside room for the vine rows; the unused part is cut off when saving.
    QImage nature(w, h + 1200, QImage::Format_ARGB32);
    nature.fill(QColor(0x2a, 0x30, 0x40));
    QPainter p(&nature);
    p.drawImage(QRect(0, 0, w, h), QImage(resolve("assets/images/backgrounds/forest/bg_far.png")));
    p.drawImage(QRect(0, 0, w, h), QImage(resolve("assets/images/backgrounds/forest/bg_near.png")));
    const QImage vines(resolve("assets/images/fx/overgrowth/floor/vines.png"));
    std::ifstream in(resolve("assets/images/fx/overgrowth/floor/vines.json").toStdString());
    // With exceptions turned off, broken JSON gives a discarded value, which fails the is_object
    // test and skips the stages.
    const ordered_json set = in ? ordered_json::parse(in, nullptr, false) : ordered_json();
    if (set.is_object() && set.contains("stages") && !vines.isNull()) {
      const double k = set.value("texelsPerPx", 1.0);
      // Converts layer coordinates to this image: a layer 1280 wide gives 1.2, so a piece at 100
      // lands at 120.
      const double sx = double(w) / set["layerSize"][0].get<double>(),
                   sy = double(h) / set["layerSize"][1].get<double>();
      for (const auto& [stage, pieces] : set["stages"].items())
        for (const auto& piece : pieces) {
          const auto& r = piece["rect"];
          const QRect src(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
          const QRectF dst(piece["pos"][0].get<double>() * sx, piece["pos"][1].get<double>() * sy,
                           src.width() * k * sx, src.height() * k * sy);
          p.drawImage(dst, vines, src);
        }
    }
    int y = h + 8;
    for (const auto& e : manifest.entries) {
      if (e.kind != "vine_sheet") continue;
      const QImage sheet(resolve(e.path));
      if (sheet.isNull()) continue;
      const int frames = int(e.number("frames", e.columns * e.rows));
      const int cw = sheet.width() / e.columns, ch = sheet.height() / e.rows;
      // Rows are at most 100 pixels high: a frame 200 high is halved, one 50 high keeps its size.
      const double scale = std::min(1.0, 100.0 / ch);
      int x = 8;
      for (int f = 1; f < frames; f += 2) {
        const QRectF dst(x, y, cw * scale, ch * scale);
        // Frames run row by row from 0: with 4 columns, frame 5 is column 1 of row 1.
        p.drawImage(dst, sheet, QRect((f % e.columns) * cw, (f / e.columns) * ch, cw, ch));
        x += int(cw * scale) + 4;
        if (x + cw * scale > w) break;
      }
      y += int(ch * scale) + 8;
    }
    p.end();
    nature.copy(0, 0, w, y).save(outDir + "/nature.png");
  }

  // Everything else that is an image: one tile each, scaled to fit.
  std::vector<const AssetEntry*> imgs;
  for (const auto& e : manifest.entries)
    if (e.isImage() && e.family != "creatures") imgs.push_back(&e);
  const int tile = 192, cols = 10;
  // Rows are rounded up: 23 images need (23 + 9) / 10 = 3.
  QImage ui(tile * cols, tile * int((imgs.size() + cols - 1) / cols), QImage::Format_ARGB32);
  ui.fill(QColor(0x3a, 0x44, 0x5c));
  {
    QPainter p(&ui);
    for (size_t i = 0; i < imgs.size(); ++i) {
      QImage img(resolve(imgs[i]->path));
      // An image that cannot be loaded leaves its tile empty; the others keep their places.
      if (img.isNull()) continue;
      const QRect box(int(i % cols) * tile + 2, int(i / cols) * tile + 2, tile - 4, tile - 4);
      p.fillRect(box, QColor(0x2a, 0x30, 0x40));
      // Small images are enlarged too: 64 by 32 becomes 188 by 94 in the 188 pixel box.
      QSize s = img.size().scaled(box.size(), Qt::KeepAspectRatio);
      p.drawImage(QRect(box.center() - QPoint(s.width() / 2, s.height() / 2), s), img);
    }
  }
  ui.save(outDir + "/images.png");
}

}  // namespace artgen
