#pragma once
// Ability cards of the cut-ins: the card values, the cards of one combined ability, and the
// screen-space card component that card clips drive.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/position_component.h"

namespace grivvet::fx {

// Frame types (rows of the rarity frame grid): attack 0, heal 1, support 2, tactical 3.
struct CutInCard {
  std::string iconKey;
  QString title;
  int rarity = 0;
  int frameType = 0;
  bool fused = false;
  int iconSheet = 0;
  int iconCell = 0;
};

// The cards of one combined ability, built by the caller from the combination: the fused card
// and one card per component ability in order, with each component's element.
struct CutInCards {
  CutInCard fusedCard;
  std::vector<CutInCard> components;
  std::vector<std::string> componentElements;

  const CutInCard& fused() const { return fusedCard; }
  const std::vector<CutInCard>& componentCards() const { return components; }
};

// Width of a title at scale 1 in the loaded bitmap font; unset while no font is loaded.
using CardTitleMeasure = std::function<double(const QString&)>;
void setCardTitleMeasure(CardTitleMeasure measure);
const CardTitleMeasure& cardTitleMeasure();

struct CardGhost {
  double dy = 0;
  double scaleRatio = 1;
  double alpha = 1;
};

// The icon sheet file of a sheet number: "ui/special_moves_0<sheet>.png" below 11, else
// "ui/core_moves_0<sheet - 10>.png".
QString cutInIconSheetFile(std::int64_t sheet);

// Drawn over the stage, anchored at its centre: the rarity frame with the icon inside, the
// combine sparkle round a fused card, a pop flash and sparks as it enters. Missing art is left
// out; without its frame it is a plain dark square.
class CutInCardComponent : public PositionComponent, public ScreenSpaceFx, public TransientFx {
 public:
  explicit CutInCardComponent(CutInCard card);

  const CutInCard& card() const { return card_; }

  double localTime = 0;
  double entranceSeconds = 0;
  double side = 200;
  double opacity = 1;
  double titleOpacity = 1;
  double titleCap = std::numeric_limits<double>::infinity();
  std::uint32_t glowColor = 0xFF50C0B0u;
  std::vector<CardGhost> ghosts;

  // min(clamp(side / 720, 0.22, 0.9), title cap).
  double titleScale() const;
  // The 256-pixel cell of the frame art: the rarity's column and, on a component card, the frame
  // type's row, each held to 0..3.
  static QRect frameCell(bool fused, int rarity, int frameType);
  // The icon's sheet and cell: the icon registry's row of the key, else the card's own when its
  // sheet is above 0, else none (sheet 0).
  static std::pair<int, int> iconFor(const CutInCard& card);
  // The image cache keys the card's load reads: its icon sheet (when it has an icon), its frame
  // sheet and, on a fused card, the sparkle sheet.
  static QStringList artKeys(const CutInCard& card);
  int iconSheetUsed() const { return iconSheet_; }
  int iconCellUsed() const { return iconCell_; }
  bool hasFrameArt() const { return !frame_.isNull(); }
  bool hasIconArt() const { return !icon_.isNull(); }
  bool hasSparkleArt() const { return !sparkle_.isNull(); }

  QCoro::Task<> onLoad() override;
  // The three numbers in [0, 1] of spark i (32-bit wrapping hash of the index).
  static std::array<double, 3> sparkNumbers(int i);
  void render(QPainter& painter) override;

 private:
  CutInCard card_;
  int iconSheet_ = 0, iconCell_ = 0;
  QImage frame_, icon_, sparkle_;
  // The frame cell in the ghosts' glow colour, made again when that colour changes.
  QImage ghostCell_;
  std::uint32_t ghostColor_ = 0;
};

}  // namespace grivvet::fx
