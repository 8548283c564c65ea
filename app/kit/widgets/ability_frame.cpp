/*
 * Loads the ability sheets into one shared map and builds framed ability icons from it, beside
 * small lookups for looks, colours and sheet cells. The first load fills the map and later calls
 * get the same one back. Building a frame goes through that loader, so a frame built before any
 * load reads and decodes the sheets within its own build. The frame type picks the sheet row and
 * the rarity the column; shadow, frame and icon are then stacked in that order.
 */
#include "kit/widgets/ability_frame.h"

#include "assets/asset_bundle.h"
#include "canvas/texel_size.h"
#include "core/services/app_asset_loader.h"
#include "core/services/asset_delivery_service.h"
#include "core/utils/logging.h"
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/icons.h"

namespace grivvet::kit {
namespace {

// Returned by reference so that the loader can fill the slot and the reset can empty it.
std::shared_ptr<const AbilityAssetLoader::SheetMap>& loaded() {
  static std::shared_ptr<const AbilityAssetLoader::SheetMap> map;
  return map;
}

}  // namespace

// Attack and zone share a frame row, buff and deploy share a tint, so neither tells the types
// apart alone; the glyph and its colour differ for each type.
ActionTypeLook actionTypeLook(ActionType type) {
  switch (type) {
    case ActionType::attack:
      return {AbilityFrameType::attack, QColor(0xFFF44336), PixelGlyph::lightning,
              QColor(0xFFFF5252)};
    case ActionType::buff:
      return {AbilityFrameType::support, QColor(0xFF2196F3), PixelGlyph::upArrow,
              QColor(0xFF448AFF)};
    case ActionType::deploy:
      return {AbilityFrameType::tactical, QColor(0xFF2196F3), PixelGlyph::crosshair,
              QColor(0xFFE040FB)};
    case ActionType::zone:
      return {AbilityFrameType::attack, QColor(0xFFFF9800), PixelGlyph::layers, QColor(0xFFFFAB40)};
    case ActionType::heal:
      return {AbilityFrameType::heal, QColor(0xFF4CAF50), PixelGlyph::heart, QColor(0xFF69F0AE)};
  }
  // Reached by a value that no case names; it gets the attack look.
  return {AbilityFrameType::attack, QColor(0xFFF44336), PixelGlyph::lightning, QColor(0xFFFF5252)};
}

ComboColors comboRarityColors(ItemRarity rarity) {
  switch (rarity) {
    case ItemRarity::common:
      return {QColor(0xFF9E9E9E), QColor(0xFFBCAAA4)};
    case ItemRarity::rare:
      return {QColor(0xFF42A5F5), QColor(0xFF80CBC4)};
    case ItemRarity::epic:
      return {QColor(0xFFAB47BC), QColor(0xFFF48FB1)};
    case ItemRarity::legendary:
      return {QColor(0xFFFFD54F), QColor(0xFFFF8A65)};
  }
  return {QColor(0xFF9E9E9E), QColor(0xFFBCAAA4)};
}

QRectF sheetCellRect(QSize sheet, int row, int column) {
  // Divided as doubles, so a sheet 130 pixels wide has cells of 32.5 and column 2 starts at 65,
  // where whole-number division would give 64.
  const double w = sheet.width() / 4.0, h = sheet.height() / 4.0;
  return QRectF(column * w, row * h, w, h);
}

QRectF sheetCellRect(QSize sheet, int index) {
  // Index 6 is row 1, column 2. The index isn't checked: 16 would give row 4, below the sheet.
  return sheetCellRect(sheet, index / 4, index % 4);
}

std::shared_ptr<const AbilityAssetLoader::SheetMap> AbilityAssetLoader::loadAbilitySheets() {
  // The test is for a map, not for its contents: a sheet that failed in the first load isn't tried
  // again until the slot is reset.
  if (loaded()) return loaded();
  static const char* kOrder[] = {"assets/images/ui/special_moves_01.png",
                                 "assets/images/ui/special_moves_02.png",
                                 "assets/images/ui/special_moves_03.png",
                                 "assets/images/ui/special_moves_04.png",
                                 "assets/images/ui/core_moves_01.png",
                                 "assets/images/ui/core_moves_02.png",
                                 kAbilityFramesPath};
  auto map = std::make_shared<SheetMap>();
  // The start-up's UI sheets hold the same files, decoded alike: shared, not decoded twice.
  const auto uiSheets = app::AppAssetLoader::spriteSheets();
  for (const char* p : kOrder) {
    const QString path = QString::fromLatin1(p);
    if (uiSheets && uiSheets->contains(path)) {
      map->insert(path, uiSheets->value(path));
      continue;
    }
    try {
      const QByteArray bytes = app::AssetDeliveryService::instance().loadRequiredAssetBytes(path);
      // Premultiplied and at one pixel a texel, as the start-up's sheets.
      QImage img = atTexelSize(decodeImage(bytes));
      // Thrown so that bytes that don't decode take the same path as a failed read: logged, and
      // the loop goes on with the next sheet.
      if (img.isNull()) throw std::runtime_error("cannot decode image");
      map->insert(path, img);
    } catch (const std::exception& e) {
      app::Debug::log(QStringLiteral("AbilityAssetLoader: Could not load %1: %2")
                          .arg(path, QString::fromUtf8(e.what())));
    }
  }
  // Every frame casts its shadow from the black copy of the sheet: made with the load, not in
  // the first frame that shows an ability.
  warmSpriteIconTint(map->value(QString::fromLatin1(kAbilityFramesPath)), QColor(Qt::black),
                     BlendMode::SrcATop);
  // Set last, so an exception that escapes the loop leaves the slot empty and the next call starts
  // over.
  loaded() = map;
  return map;
}

std::shared_ptr<const AbilityAssetLoader::SheetMap> AbilityAssetLoader::sheets() {
  return loaded();
}

QImage AbilityAssetLoader::frameSheet() {
  const auto map = loadAbilitySheets();
  // A null image when the frame sheet failed to load; AbilityFrame::build tests for it.
  return map->value(QString::fromLatin1(kAbilityFramesPath));
}

void AbilityAssetLoader::resetForTests() {
  // Drops the slot's reference; whoever still holds the map keeps it.
  loaded().reset();
}

ui::WidgetPtr AbilityFrame::build(ui::BuildContext&) const {
  // At size 64 the shadow offset is 1.92, and the whole widget is 65.92 wide, as outerSide gives.
  const double s = args.size, d = 0.03 * s;
  const QImage frames = AbilityAssetLoader::frameSheet();
  // Enumerator values serve as cell indices, so reordering either enum would draw other cells.
  const int row = static_cast<int>(args.frameType);
  const int column = static_cast<int>(args.rarity);
  std::vector<ui::WidgetPtr> layers;
  auto cell = [&](std::optional<QColor> tint, double opacity) {
    return ui::CustomPaint::make({.painter = std::make_shared<SpriteIconPainter>(
                                      SpriteIconPainter::Args{.image = frames,
                                                              .row = row,
                                                              .column = column,
                                                              .tint = tint,
                                                              .blendMode = BlendMode::SrcATop,
                                                              .opacity = opacity})});
  };
  if (!frames.isNull()) {
    // The shadow is one sprite cell at 0.4: drawn as a layer of its box would draw it, without
    // making the layer.
    layers.push_back(ui::Positioned::make(
        {.left = d, .top = d, .width = s, .height = s, .child = cell(QColor(Qt::black), 0.4)}));
    layers.push_back(ui::Positioned::make(
        {.left = 0, .top = 0, .width = s, .height = s, .child = cell(std::nullopt, 1)}));
  } else {
    // Without the sheet a dark box with a thin light border stands in, so the icon keeps its place
    // and size.
    layers.push_back(ui::Positioned::make(
        {.left = 0,
         .top = 0,
         .width = s,
         .height = s,
         .child = ui::DecoratedBox::make(
             {.decoration = {.color = QColor(0, 0, 0, 0x42),
                             .border = ui::BorderSide{QColor(255, 255, 255, 26), 1}}})}));
  }
  ui::WidgetPtr icon = args.icon ? args.icon : ui::SizedBox::shrink();
  if (args.tint) {
    QColor wash = *args.tint;
    // Replaces the tint's own alpha. SrcATop keeps the icon's alpha, so the wash colours the
    // icon's pixels and leaves the transparent ones clear.
    wash.setAlphaF(0.15);
    icon = ColorFiltered::make({.filter = ColorFilter::mode(wash, BlendMode::SrcATop),
                                .child = icon,
                                .contentKey = args.iconKey});
  }
  // Centred in the s by s frame and not in the wider outer box, so the shadow offset doesn't push
  // the icon off the frame's middle.
  layers.push_back(ui::Positioned::make(
      {.left = 0,
       .top = 0,
       .width = s,
       .height = s,
       .child =
           ui::Center(ui::SizedBox::make({.width = 0.6 * s, .height = 0.6 * s, .child = icon}))}));
  return ui::SizedBox::make(
      {.width = s + d, .height = s + d, .child = ui::Stack::make({.children = std::move(layers)})});
}

}  // namespace grivvet::kit
