#include "fx/character/cinematic_warmup.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include "qt_keywords.h"

#include <cmath>

#include "engine/image_cache.h"
#include "fx/character/anime_focus_lines.h"
#include "fx/character/combo_fx_map.h"
#include "fx/character/cutin_cards.h"
#include "fx/cut_in_card.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_sheet_registry.h"
#include "fx/timeline/dissolve_sprite.h"
#include "simulation/fighter.h"

namespace grivvet::game {

namespace {

// The card titles' pixel sizes (CutInCardComponent::titleScale): 48 px scaled by 0.22 to 0.9.
constexpr int kCutInTitleMinPixels = 11;
constexpr int kCutInTitleMaxPixels = 43;

// Draws the titles once at every size a card can give them: the font database's first use and
// each size's glyphs cost tens of milliseconds the first time a card shows.
void warmCardTitleFont(const QStringList& titles) {
  // Fonts need a GUI application (a headless tool or test runs without one).
  if (titles.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  QPainter painter(&scratch);
  QFont font = painter.font();
  font.setBold(true);
  for (int pixels = kCutInTitleMinPixels; pixels <= kCutInTitleMaxPixels; ++pixels) {
    font.setPixelSize(pixels);
    painter.setFont(font);
    for (const QString& title : titles)
      painter.drawText(QRectF(0, 0, 64, 64), Qt::AlignHCenter | Qt::AlignTop, title);
  }
}

// The cut-in cards of every combination either fighter can cast.
template <typename Visit>
void forEachCombination(const Fighter* left, const Fighter* right, Visit&& visit) {
  for (const Fighter* f : {left, right}) {
    if (!f) continue;
    for (const auto& action : f->actions())
      if (const auto* combo = action ? action->asCombined() : nullptr) visit(cutInCardsOf(*combo));
  }
}

}  // namespace

bool warmComboCinematics(const Fighter* left, const Fighter* right, QSizeF view) {
  QStringList titles;
  forEachCombination(left, right, [&](const fx::CutInCards& cards) {
    titles << cards.fused().title;
    for (const fx::CutInCard& card : cards.componentCards()) titles << card.title;
  });
  if (titles.isEmpty()) return false;
  titles.removeDuplicates();
  warmComboIntroArt();
  // The burn beds' sparks are measured on their first draw.
  ImageCache::shared().loadNow(QStringLiteral("fx/fire_spark_sheet.png"));
  (void)fx::sparkArtOf(fx::fireSparkSheet());
  // A burn bed's two floor flames (back and front) take its tint through a buffer of the flame
  // cell each, made the frame the bed catches.
  fx::DissolveSpriteComponent::reserveFilteredCells(
      fx::fxSheetCell(QStringLiteral("floor_fire_sheet")), 2);
  warmCardTitleFont(titles);
  // The cut-in's focus lines, at their usual texel size of 3 and at the 2 of a chain's second
  // lines (the letterbox's smaller views borrow these).
  for (const double texel : {3.0, 2.0})
    AnimeFocusLines::reserveImages(
        QSize(int(std::ceil(view.width() / texel)), int(std::ceil(view.height() / texel))));
  return true;
}

std::vector<QImage> cutInCardArt(const Fighter* left, const Fighter* right) {
  QStringList keys;
  forEachCombination(left, right, [&](const fx::CutInCards& cards) {
    keys << fx::CutInCardComponent::artKeys(cards.fused());
    for (const fx::CutInCard& card : cards.componentCards())
      keys << fx::CutInCardComponent::artKeys(card);
  });
  keys.removeDuplicates();
  std::vector<QImage> held;
  for (const QString& key : keys)
    if (QImage image = ImageCache::shared().loadNow(key); !image.isNull())
      held.push_back(std::move(image));
  return held;
}

}  // namespace grivvet::game
