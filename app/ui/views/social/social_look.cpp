/*
 * Builds the look and small services that the social views share: text styles, buttons, plates,
 * panels, cards, snack bars, server times, the click sound and the clipboard. The widget builders
 * keep no state and assemble a new tree from their arguments on each call. Those that need sprite
 * sheets check for them and leave the icon out when they are missing. Taps and sounds run later
 * than the call that set them up, so what they use is copied, held by shared ownership or, for a
 * build context, has to outlive the widget.
 */
#include "ui/views/social/social_look.h"

#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "grivvet/state/providers.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/snack_bar.h"
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/slice_box.h"
#include "services/clipboard.h"
#include "ui/views/social/combat_log_panel.h"

namespace grivvet::app {

using namespace grivvet::ui;

TextStyle socialPixel(double size, QColor color) {
  return {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily), .fontSize = size, .color = color};
}

// Changes only the lightness, so hue and saturation stay those of the brown. Its lightness of
// about 0.29 becomes 0.29 + 0.71 * 0.2, about 0.43.
QColor dimmedBrown() {
  const QColor hsl = QColor(0xFF5D4037).toHsl();
  const double l = hsl.lightnessF();
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(l + (1 - l) * 0.2));
}

void playBoardClick(state::ProviderContainer& container) {
  // The service is passed as a parameter, not captured: parameters are copied into the coroutine's
  // frame, while captures would die with this temporary lambda at the end of the statement. The
  // shared pointer keeps the service alive until the sound call is done, which requires it to be
  // owned by a shared_ptr already. The catch swallows every failure because nobody waits for the
  // result.
  startUnawaited([](std::shared_ptr<AudioService> audio) -> QCoro::Task<void> {
    try {
      GRIVVET_AWAIT(, audio->playSfx(QStringLiteral("ui_click.mp3")));
    } catch (...) {
    }
  }(container.read(audioServiceProvider).shared_from_this()));
}

// Cuts anything finer than a millisecond. The explicit UTC keeps QDateTime from presenting the
// moment in the player's local zone, which serverDateTimeText relies on.
QDateTime serverDateTime(protocol::DateTime utc) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(utc.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QString serverDateTimeText(protocol::DateTime utc) {
  const QDateTime time = serverDateTime(utc);
  return formatDate(time) + QLatin1Char(' ') + formatTime(time);
}

bool isWinResult(const std::string& result) {
  return QString::fromStdString(result).toLower() == QStringLiteral("win");
}

// The presence of onTap decides everything: without it the button is drawn at 0.6 opacity and its
// detector gets an empty function. The inner frame draws face and rim, and a second thin dark
// border is laid around it.
WidgetPtr graphicButton(GraphicButton b) {
  const bool enabled = bool(b.onTap);
  auto label = Text::make(
      {.text = b.label,
       .style =
           socialPixel(b.fontSize)
               .merge({.shadows = std::vector<TextShadow>{{QColor(Qt::black), QPointF(1, 1), 0}}}),
       .textAlign = TextAlign::Center});
  auto face = kit::PixelFrame::make(
      {.decoration = {.color = b.face,
                      .border = {2, 6, b.rim, 2},
                      .shadows = {BoxShadow{.color = QColor(0, 0, 0, 110), .offset = {2, 2}}}},
       .padding = EdgeInsets::symmetric(6, b.vertical),
       .padByBorder = true,
       .width = b.width,
       .height = b.height,
       .alignment = Alignment::center(),
       .child = label});
  auto outlined = kit::PixelDecoratedBox::make(
      {.decoration = {.border = {2, 7, QColor(0xFF1B110C), 1}}, .child = face});
  return GestureDetector::make(
      {.onTap = enabled ? b.onTap : std::function<void()>(),
       .behavior = HitTestBehavior::Opaque,
       .child = Opacity::make({.opacity = enabled ? 1.0 : 0.6, .child = outlined}),
       .key = b.key});
}

// The layout sees only the place square, while the child is shifted by half the difference. A size
// of 48 in a place of 32 gives a shift of -8, so the child reaches 8 beyond each side.
WidgetPtr overflowing(WidgetPtr child, double size, double place) {
  const double shift = (place - size) / 2;
  return SizedBox::make(
      {.width = place,
       .height = place,
       .child = Stack::make({.children = {Positioned::make({.left = shift,
                                                            .top = shift,
                                                            .width = size,
                                                            .height = size,
                                                            .child = std::move(child)})}})});
}

// Modulate multiplies the channels, so white pixels take on the full tint and black ones stay
// black. Without a tint no filter is added at all.
WidgetPtr squareImage(const QString& path, double side, std::optional<QColor> tint) {
  WidgetPtr image = kit::PixelImage::make({.assetPath = path, .height = side});
  if (tint)
    image = kit::ColorFiltered::make(
        {.filter = ColorFilter::mode(*tint, BlendMode::Modulate), .child = image});
  return SizedBox::make({.width = side, .height = side, .child = Center(image)});
}

// The two outcomes take their icons from different sheets, so the one needed is checked by name.
// If it is missing, the gap goes with the icon and the word alone is centred.
WidgetPtr resultPlate(bool win, double width, double iconSize, double iconPlace, double fontSize) {
  WidgetList row;
  if (const auto sheets = AppAssetLoader::spriteSheets()) {
    const QString sheet = win ? QStringLiteral("ui_icons") : QStringLiteral("stats_icons");
    if (sheets->contains(sheet)) {
      row.push_back(
          overflowing(kit::SpriteIcon(sheets->value(sheet), win ? 1 : 1 * 4 + 3, iconSize),
                      iconSize, iconPlace));
      row.push_back(SizedBox::make({.width = 8}));
    }
  }
  row.push_back(
      Text::make({.text = win ? QStringLiteral("VICTORY") : QStringLiteral("DEFEAT"),
                  .style = socialPixel(fontSize, win ? QColor(0xFFC8E6C9) : QColor(0xFFFFCDD2))
                               .merge({.shadows = std::vector<TextShadow>{
                                           {QColor(0xFF1B110C), QPointF(1, 1), 0},
                                           {QColor(0xFF1B110C), QPointF(-1, -1), 0}}})}));
  return kit::PixelFrame::make(
      {.decoration = {.color = win ? QColor(0xFF3F6340) : QColor(0xFF633332),
                      .border = {2, 6, win ? QColor(0xFF538D56) : QColor(0xFFB54E4B), 3}},
       .padding = EdgeInsets::symmetric(8, 8),
       .padByBorder = true,
       .width = width,
       .alignment = Alignment::center(),
       .child = Row({.mainAxisAlignment = MainAxisAlignment::Center,
                     .mainAxisSize = MainAxisSize::Min,
                     .children = std::move(row)})});
}

// Needs fromRgba, because the QColor constructor that takes a QRgb ignores its alpha and would
// make the panel opaque. The alpha 0xE0 is 224 of 255, about 88 percent.
WidgetPtr darkPanel(WidgetPtr child, double padding) {
  return kit::PixelFrame::make({.decoration = {.color = QColor::fromRgba(0xE01B110C),
                                               .border = {2, 8, QColor(0xFF815C4C), 3}},
                                .padding = EdgeInsets::all(padding),
                                .child = std::move(child)});
}

WidgetPtr rowCard(WidgetPtr content, EdgeInsets padding) {
  // The order matters: the shadow is painted first and the card over it. Its negative right and
  // bottom let it show 2 beyond the card on those two sides.
  return Stack::make(
      {.children = {
           Positioned::make({.left = 4,
                             .top = 12,
                             .right = -2,
                             .bottom = -2,
                             .child = DecoratedBox::make(
                                 {.decoration = {.color = QColor::fromRgba(0x991B110C),
                                                 .borderRadius = BorderRadius::circular(4)}})}),
           Positioned::fill(kit::ThreeSliceBox::make(
               {.child = Padding::make({.padding = padding, .child = content})}))}});
}

// The picture uses portraitSpecies while the details are looked up with species, so the two may
// differ. The tap handler keeps a pointer to the context, which has to be alive for as long as the
// portrait can be tapped.
WidgetPtr opponentPortrait(BuildContext& context, std::int64_t level, const QString& name,
                           const QString& species, const QString& portraitSpecies) {
  auto* ctx = &context;
  return GestureDetector::make(
      {.onTap = [ctx, level, name, species] { showFighterDetails(*ctx, level, name, species); },
       .behavior = HitTestBehavior::Opaque,
       .child = kit::FighterPortrait::make(
           {.species = portraitSpecies, .facingRight = true, .size = 64})});
}

WidgetPtr opponentLines(const QString& name, double nameSize, double gap, WidgetList below) {
  const QColor ink(0xFF41291C);
  WidgetList lines = {Text::make({.text = name,
                                  .style = socialPixel(nameSize, ink).merge({.fontWeight = 700}),
                                  .maxLines = 1,
                                  .overflow = TextOverflow::Ellipsis})};
  // The gap goes in front of each line, so an empty list leaves the name alone with no space under
  // it.
  for (auto& w : below) {
    lines.push_back(SizedBox::make({.height = gap}));
    lines.push_back(std::move(w));
  }
  return Column({.mainAxisAlignment = MainAxisAlignment::Center,
                 .crossAxisAlignment = CrossAxisAlignment::Start,
                 .children = std::move(lines)});
}

// A given colour wins over the kind, which then has no effect.
void showSocialSnack(BuildContext& context, const QString& text, SnackKind kind, double seconds,
                     std::optional<QColor> color) {
  const QColor background = color                        ? *color
                            : kind == SnackKind::success ? QColor(0xFF3F6340)
                                                         : QColor(0xFFB54E4B);
  ScaffoldMessengerState::of(context).showSnackBar({.text = text,
                                                    .durationSeconds = seconds,
                                                    .backgroundColor = background,
                                                    .textStyle = socialPixel(8)});
}

// Reads the environment on each call, so a clipboard set there takes precedence. The static
// fallback lives until the program ends, which keeps the returned reference valid; it is created
// on the first call even if the environment's clipboard is the one returned.
Clipboard& clipboardOf(state::ProviderContainer& container) {
  static SystemClipboard system;
  const auto& env = container.read(appEnvironmentProvider);
  if (env && env->clipboard) return *env->clipboard;
  return system;
}

}  // namespace grivvet::app
