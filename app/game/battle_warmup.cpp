#include "battle_warmup.h"

#include "qt_keywords.h"

#include <QImage>
#include <QPainter>
#include "qt_keywords.h"

#include <algorithm>
#include <cmath>

#include "canvas/color_filter.h"
#include "components/backdrop_layer.h"
#include "components/fighter_text_stack.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/cast_rules.h"
#include "fx/character/cutin_sequence.h"
#include "fx/character/theme_pieces.h"
#include "fx/fire/fire_texel_toolkit.h"
#include "fx/fire_spark_sprites.h"
#include "qt_keywords.h"
#include "simulation/battle_action.h"
#include "simulation/battle_log.h"
#include "simulation/fighter.h"
#include "visuals/bitmap_font.h"

namespace grivvet::game {

bool battleUses(const Fighter* left, const Fighter* right, const std::vector<BattleLog>& log,
                const std::function<bool(const BattleAction&)>& uses) {
  for (const Fighter* f : {left, right})
    if (f)
      for (const auto& action : f->actions()) {
        if (!action) continue;
        if (uses(*action)) return true;
        if (const auto* combo = action->asCombined())
          for (const auto& part : combo->components)
            if (part && uses(*part)) return true;
      }
  for (const BattleLog& entry : log)
    if (const ActionPtr action = BattleAction::findByName(entry.actionName);
        action && uses(*action))
      return true;
  return false;
}

bool battleShowsFireAura(const Fighter* left, const Fighter* right,
                         const std::vector<BattleLog>& log) {
  return battleUses(left, right, log, [](const BattleAction& action) {
    const std::string& name = fx::ability::paletteFor(action)->name;
    return name == "fire" || name == "poison";
  });
}

bool battleShowsLeaningAura(const Fighter* left, const Fighter* right,
                            const std::vector<BattleLog>& log) {
  return battleUses(left, right, log, [](const BattleAction& action) {
    return fx::ability::paletteFor(action)->name == "poison";
  });
}

std::vector<std::pair<QColor, QColor>> legendaryCastColours(const Fighter* left,
                                                            const Fighter* right,
                                                            const std::vector<BattleLog>& log) {
  std::vector<std::pair<QColor, QColor>> out;
  // Every legendary ability shows a legendary row: its cast name, or one its own effect shows
  // in place of the cast name (the rite's caption, the paralysis call).
  auto add = [&](const BattleAction* action) {
    if (!action || action->rarity != ItemRarity::legendary) return;
    const fx::PaletteRef palette = fx::ability::paletteFor(*action);
    const std::pair<QColor, QColor> pair(QColor::fromRgba(palette->glow),
                                         QColor::fromRgba(palette->floor));
    if (std::find(out.begin(), out.end(), pair) == out.end()) out.push_back(pair);
  };
  for (const Fighter* f : {left, right})
    if (f)
      for (const auto& action : f->actions()) {
        if (!action) continue;
        add(action.get());
        if (const auto* combo = action->asCombined())
          for (const auto& part : combo->components) add(part.get());
      }
  for (const BattleLog& entry : log) add(BattleAction::findByName(entry.actionName).get());
  return out;
}

int warmLegendaryTints(const std::vector<std::pair<QColor, QColor>>& colours) {
  const std::shared_ptr<const BitmapFont> font = BitmapFont::shared();
  if (!font || font->image().isNull()) return 0;
  auto& cache = FilteredImageCache::shared();
  int made = 0;
  if (colours.empty()) return 0;
  for (const ColorFilter& filter : FighterTextRowComponent::legendaryFilters()) {
    if (cache.contains(font->image(), filter)) continue;
    cache.get(font->image(), filter);
    ++made;
  }
  return made;
}

void warmLayerCopies(const std::vector<PositionComponent*>& layers, QSizeF view, double dpr) {
  if (!(view.width() > 0) || !(view.height() > 0) || !(dpr > 0)) return;
  QImage scratch(int(std::ceil(view.width() * dpr)), int(std::ceil(view.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
  if (scratch.isNull()) return;
  int index = 0;
  for (PositionComponent* layer : layers) {
    if (!layer) continue;
    // A copy is made once the same placement holds for a second frame.
    auto* backdrop = dynamic_cast<BackdropLayer*>(layer);
    for (int pass = 0; pass < 2; ++pass) {
      QPainter p(&scratch);
      p.scale(dpr, dpr);
      p.setTransform(layer->transform(), true);
      layer->render(p);
      // The strips that go on past its edges, which a pan carries into view by whole pixels.
      if (backdrop) backdrop->warmEdges(p);
    }
    // When a camera push settles, the layers copy themselves at the new zoom one a frame, into
    // memory made ready here.
    if (backdrop) {
      backdrop->cache().reserveForView(scratch.size());
      backdrop->cache().setSettleFrames(1 + index++);
    }
  }
}

bool warmSparkArt() {
  // The fire models' noise lattices are built on first use too: the first fireball of a battle
  // would build several in one frame.
  warmFireLattices();
  ImageCache::shared().loadNow(QStringLiteral("fx/fire_spark_sheet.png"));
  bool measured = false;
  auto measure = [&](const QImage& sheet) {
    if (!sheet.isNull() && !fx::sparkArtMeasured(sheet))
      measured = fx::sparkArtOf(sheet) != nullptr || measured;
  };
  measure(fx::fireSparkSheet());
  // The pieces a hit, a block or a floor effect throws are drawn from cells measured the same way.
  for (const ThemeMoteSheet* theme :
       {&hitSparkMoteSheet(), &aetherMoteSheet(), &techMoteSheet(), &natureThemeSheet()})
    measure(theme->image());
  // So are the bubbles of a poison coat or splash, and those a pool's risers or a venom glob
  // gather: measuring makes copies of the whole sheet.
  for (const QString& bubbles :
       {QStringLiteral("fx/poison_bubble_set.png"), QStringLiteral("fx/poison_bubbles_sheet.png")})
    if (ImageCache::shared().contains(bubbles)) measure(ImageCache::shared().get(bubbles));
  return measured;
}

}  // namespace grivvet::game
