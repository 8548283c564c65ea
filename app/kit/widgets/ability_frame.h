#pragma once
// The rarity frame of an ability icon (AbilityFrame), the frame row and look of each ability type,
// the combo rarity colours, and the loader of the ability sheets the frame is cut from. Sheets are
// 4 × 4 grids: cell i is row i / 4, column i % 4; cells are drawn without filtering.

#include "grivvet/ui/basic.h"
#include "kit/widgets/pixel_glyphs.h"
#include "models/slot_enums.h"
#include "simulation/ability_enums.h"

#include <QHash>
#include <QImage>

#include <memory>
#include <optional>

namespace grivvet::kit {

// Frame rows of the frame sheet, in sheet-row order.
enum class AbilityFrameType { attack, heal, support, tactical };

struct ActionTypeLook {
  AbilityFrameType frame;
  QColor tint;  // washed over the icon at alpha 0.15
  PixelGlyph glyph;
  QColor glyphColor;
};
ActionTypeLook actionTypeLook(ActionType type);

// The (main, second) colours of a rarity in combos, the combine dialog and the demo.
struct ComboColors {
  QColor main, second;
};
ComboColors comboRarityColors(ItemRarity rarity);

// The source rectangle of cell `index` of a 4 × 4 sheet of `sheet` pixels.
QRectF sheetCellRect(QSize sheet, int index);
QRectF sheetCellRect(QSize sheet, int row, int column);

inline constexpr const char* kAbilityFramesPath = "assets/images/ui/ability_frames_rarity.png";

// The ability sheets and the frame sheet, loaded once per process in a fixed order; a sheet that
// fails is logged and left out. The app loads them at start-up with its required assets; else the
// first view that asks starts the load.
class AbilityAssetLoader {
 public:
  using SheetMap = QHash<QString, QImage>;
  static std::shared_ptr<const SheetMap> loadAbilitySheets();
  // Null until loaded.
  static std::shared_ptr<const SheetMap> sheets();
  static QImage frameSheet();
  static void resetForTests();
};

class AbilityFrame final : public ui::StatelessWidget {
 public:
  struct Args {
    AbilityFrameType frameType = AbilityFrameType::attack;
    ItemRarity rarity = ItemRarity::common;
    double size = 64;
    ui::WidgetPtr icon;
    // Names what `icon` paints (one key, the same pixels at one size), so its tinted copy can
    // be kept for every frame of that icon; empty: tinted on every paint.
    QString iconKey;
    std::optional<QColor> tint;
    ui::Key key;
  };
  explicit AbilityFrame(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<AbilityFrame>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  // The side of the whole frame: the size plus its 3 % shadow offset.
  static double outerSide(double size) { return size * 1.03; }
  Args args;
};

}  // namespace grivvet::kit
