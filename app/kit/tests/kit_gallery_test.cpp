// Renders the kit to PNG files for people to look at (with the generated art when it is there,
// without it otherwise). Checks only that something was drawn.
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/scaler_dialog_bar.h"

#include "kit_gallery.h"
#include "ui_test_support.h"

#include <QDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace grivvet::kit {

// The folder is made first because QImage::save does not create missing directories. The result of
// the save is not checked: the tests judge the image in memory, and the file is there for people
// to look at.
void saveGalleryImage(const QImage& image, const QString& name) {
  QDir().mkpath(QStringLiteral(GRIVVET_KIT_GALLERY_DIR));
  // The directory macro has to be a string literal, since it is joined to the slash by literal
  // concatenation at compile time. With no format given, save picks PNG from the suffix, so name
  // is passed without one.
  image.save(QStringLiteral(GRIVVET_KIT_GALLERY_DIR "/") + name + ".png");
}

// Each gallery test calls this before it builds its widgets, so neither depends on the other
// having run first.
void loadGalleryFont() {
  // A font that is already shared is kept, which makes repeated calls cheap.
  if (visuals::BitmapFont::shared()) return;
  auto task = visuals::BitmapFont::load();
  try {
    // Blocks until the coroutine has finished, so the font is settled before any text is drawn. An
    // exception thrown inside the load comes out of this call, which is why it sits in the try
    // block.
    QCoro::waitFor(task);
  } catch (...) {
    // Without the generated atlas the texts show their plain fallback.
  }
}

namespace {

// Plain white text for the captions, drawn with the ordinary text widget and not with BitmapText,
// so it does not need the generated atlas.
ui::WidgetPtr label(const QString& text) {
  return ui::Text::make(text, {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
                               .fontSize = 8,
                               .color = QColor(Qt::white)});
}

// Puts a caption above the widget it names. The column takes its minimum height, so the Wrap that
// holds the tiles can pack them by their real size.
ui::WidgetPtr tile(const QString& name, ui::WidgetPtr child) {
  return ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Start,
                     .mainAxisSize = ui::MainAxisSize::Min,
                     .spacing = 6,
                     .children = {label(name), std::move(child)}});
}

ui::Gradient goldBands() {
  return {.colors = {QColor(0xFFFFE082), QColor(0xFFFFE082), QColor(0xFFFFD700), QColor(0xFFFFD700),
                     QColor(0xFFB8860B), QColor(0xFFB8860B)},
          .stops = {0, 0.25, 0.25, 0.75, 0.75, 1},
          .begin = ui::Alignment::topCenter(),
          .end = ui::Alignment::bottomCenter()};
}

// The same doubling with four colours gives four flat bands of a quarter each, from light at the
// top to dark at the bottom. Another band needs two more colours and two more stops.
ui::Gradient superBands() {
  return {
      .colors = {QColor(0xFF70D0C0), QColor(0xFF70D0C0), QColor(0xFF50C0B0), QColor(0xFF50C0B0),
                 QColor(0xFF309080), QColor(0xFF309080), QColor(0xFF185848), QColor(0xFF185848)},
      .stops = {0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1},
      .begin = ui::Alignment::topCenter(),
      .end = ui::Alignment::bottomCenter()};
}

// Draws one tile for each core widget and look on the left of a single page, with two titled
// panels on the right, and saves the frame as kit_core.
TEST(KitGallery, CoreWidgets) {
  loadGalleryFont();
  // This image is null when the generated art is absent. The Icons tile tests for that and shows
  // check icons in place of the two sprites, so the page can be drawn either way.
  const QImage stats = KitImages::get(QStringLiteral("assets/images/ui/stats_icons.png"));
  // Opaque colours use the QColor(0xFF...) form, which ignores the alpha byte; translucent ones
  // such as 0xA41B110C must go through QColor::fromRgba or they would come out solid. The empty
  // onPressed handlers are there for the look of an active button, and the disabled tile leaves
  // the handler out. The bars cover a left fill, a right fill with glow, and a value just above
  // zero; the badges cover a short and a long number.
  ui::WidgetList tiles = {
      tile("PixelFrame r8",
           PixelFrame::make({.decoration = {.color = QColor(0xFF543729),
                                            .border = {2, 8, QColor(0xFF1B110C), 3}},
                             .width = 120,
                             .height = 60})),
      tile("PixelFrame r12 shadow",
           PixelFrame::make({.decoration = {.color = QColor(0xFF815C4C),
                                            .border = {2, 12, QColor::fromRgba(0xA41B110C), 2},
                                            .shadows = {{.color = QColor::fromRgba(0x42000000),
                                                         .offset = {4, 4}}}},
                             .width = 120,
                             .height = 60})),
      tile("GrivvButton", GrivvButton::make(GrivvButton::styled(
                              ButtonLook::confirm(), {.label = "confirm", .onPressed = [] {}}))),
      tile("GrivvButton red icon",
           GrivvButton::make(GrivvButton::styled(
               ButtonLook::destructive(),
               {.label = "delete", .onPressed = [] {}, .icon = PixelMinusIcon(), .width = 160}))),
      tile("GrivvButton disabled",
           GrivvButton::make(GrivvButton::styled(ButtonLook::disabledGrey(), {.label = "locked"}))),
      tile("GrivvButton gold",
           GrivvButton::make(GrivvButton::styled(
               ButtonLook::gold(),
               {.label = "buy", .onPressed = [] {}, .height = 48, .fontSize = 12}))),
      tile(
          "LeagueButton",
          LeagueButton::make(
              {.label = "fight!", .onPressed = [] {}, .width = 200, .height = 64, .fontSize = 22})),
      tile("BitmapText",
           ui::Column({.mainAxisSize = ui::MainAxisSize::Min,
                       .children = {BitmapText::make(
                                        {.text = "LEVEL UP!", .scale = 0.25, .letterSpacing = -20}),
                                    BitmapText::make({.text = "LEVEL UP!",
                                                      .scale = 0.25,
                                                      .color = QColor(Qt::white),
                                                      .letterSpacing = -20}),
                                    BitmapText::make({.text = "VICTORY 123",
                                                      .scale = 0.2,
                                                      .color = QColor(0xFF4FC3F7),
                                                      .letterSpacing = -20})}})),
      tile("Bars",
           ui::SizedBox::make(
               {.width = 220,
                .child = ui::Column(
                    {.mainAxisSize = ui::MainAxisSize::Min,
                     .spacing = 6,
                     .children = {TexturedProgressBar::make(
                                      {.height = 28, .value = 0.6, .fillGradient = goldBands()}),
                                  TexturedProgressBar::make({.height = 28,
                                                             .value = 0.8,
                                                             .fillGradient = superBands(),
                                                             .fillFromLeft = false,
                                                             .insetFactor = 0.32,
                                                             .glow = AetherFillGlow::make()}),
                                  TexturedProgressBar::make({.height = 26,
                                                             .value = 0.001,
                                                             .fillGradient = goldBands()})}})})),
      tile("Icons",
           ui::Row({.mainAxisSize = ui::MainAxisSize::Min,
                    .spacing = 8,
                    .children = {PixelCheckIcon(24), PixelPlusIcon(), PixelMinusIcon(),
                                 PixelPencilIcon(), NotificationBadge(7), NotificationBadge(120),
                                 stats.isNull() ? PixelCheckIcon(14) : SpriteIcon(stats, 5, 32),
                                 stats.isNull() ? PixelCheckIcon(14)
                                                : SpriteIcon(stats, 0, 32, QColor(0xFFFF5252))}})),
      tile("ItemPanel",
           ui::Row({.mainAxisSize = ui::MainAxisSize::Min,
                    .spacing = 8,
                    .children = {GrivvetItemPanel::make(
                                     {.child = ui::SizedBox::expand(), .width = 80, .height = 80}),
                                 GrivvetItemPanel::make({.child = ui::SizedBox::expand(),
                                                         .width = 80,
                                                         .height = 80,
                                                         .highlighted = true})}})),
      tile("Loading", PixelLoadingIndicator::make()),
  };
  // Children are painted in order, so the full-page fill has to stay first or it would cover the
  // rest. The positions assume the 1280 px wide window below: the tiles run from 20 to 1280 − 520
  // = 760, and the panels start at 790, the first ending at 790 + 440 = 1230. That panel ends at y
  // = 340, clear of the second one at 400.
  auto page = ui::Stack::make(
      {.children = {
           ui::Positioned::fill(ui::ColoredBox(QColor(0xFF2B1D16))),
           ui::Positioned::make(
               {.left = 20,
                .top = 20,
                .right = 520,
                .child = ui::Wrap::make({.spacing = 24, .runSpacing = 20, .children = tiles})}),
           ui::Positioned::make(
               {.left = 790,
                .top = 40,
                .child = GrivvetPanel::make(
                    {.title = "SETTINGS",
                     .child = ui::Padding::make(
                         {.padding = ui::EdgeInsets::all(12), .child = label("Panel content")}),
                     .width = 440,
                     .height = 300})}),
           ui::Positioned::make({.left = 790,
                                 .top = 400,
                                 .child = GrivvetPanel::make(
                                     {.title = "LEGENDARY",
                                      .child = ui::SizedBox::make({.width = 300, .height = 120}),
                                      .isLegendary = true})})}});
  ui::testing::UiHarness h(page, QSize(1280, 720));
  h.pumpFor(0.5);
  // The saved picture is the frame of this last pump, after the half second run above.
  const QImage& img = h.pump();
  saveGalleryImage(img, "kit_core");
  // (5, 5) lies above and to the left of every tile and panel, which start at 20 or beyond, so
  // this pixel takes its colour from the page fill.
  EXPECT_NE(img.pixelColor(5, 5), QColor(Qt::transparent));
}

}  // namespace
}  // namespace grivvet::kit

#include "kit/widgets/background_theme.h"
#include "kit/widgets/particles_tooltip.h"
#include "kit/widgets/pixel_flag.h"

namespace grivvet::kit {
namespace {

// Puts the flags, every background pattern, two stat tooltips, the particle overlays and the
// confetti and sunburst painters on one page, saved as kit_decorations.
TEST(KitGallery, FlagsBackgroundsAndDecorations) {
  loadGalleryFont();
  // The last entry is no country code; it shows what PixelFlag draws for a code it does not know.
  const char* codes[] = {"US", "GB", "JP", "BR", "DE", "FR", "IT", "ES", "KR", "RU", "CN", "AU",
                         "CA", "SE", "NL", "PT", "MX", "AR", "PL", "TR", "IN", "NO", "FI", "DK",
                         "BE", "CH", "AT", "CZ", "UA", "PH", "IE", "NZ", "CL", "CO", "ZA", "SA",
                         "AE", "IL", "EG", "NG", "KE", "TH", "VN", "ID", "MY", "SG", "??"};
  ui::WidgetList flags;
  for (const char* c : codes) flags.push_back(PixelFlag(QString(c), 40));
  ui::WidgetList backgrounds;
  // The cast from i needs the pattern values to run from 0 to kBackgroundPatternCount − 1 without
  // gaps. Themes repeat after six, so pattern 6 gets theme 0 again, and backgroundThemes() must
  // hold at least six. A pattern added within the count appears here by itself.
  for (int i = 0; i < kBackgroundPatternCount; ++i) {
    // The clip keeps whatever a pattern draws past its edge out of the neighbouring samples.
    backgrounds.push_back(ui::SizedBox::make(
        {.width = 140,
         .height = 100,
         .child = ui::Clip::rect(AnimatedBackground::make(
             {.theme = backgroundThemes()[i % 6], .pattern = BackgroundPattern(i)}))}));
  }
  std::vector<ConfettiParticle> confetti;
  // The pieces come from formulas and not from random numbers, so each run starts from the same
  // confetti. All share one origin; the cosine spreads the sideways speed between −0.15 and 0.15,
  // and the other speed cycles through five values from −0.2 to −0.28. The hue steps by 37 and
  // wraps at 360, so i = 10 gives 370 % 360 = 10, and no two of the 24 pieces share a hue.
  for (int i = 0; i < 24; ++i) {
    confetti.push_back({.origin = {0.5, 0.3},
                        .velocity = {std::cos(i * 0.7) * 0.15, -0.2 - 0.02 * (i % 5)},
                        .color = QColor::fromHsv((i * 37) % 360, 200, 255),
                        .size = 6,
                        .spin = 0.3});
  }
  // The left column ends at 20 + 620 = 640 and the right one starts at 700. Backgrounds fall four
  // to a row, as 4 × 140 + 3 × 10 = 590 fits in 620 and a fifth does not. The flags have from y =
  // 20 to 260, so a longer code list can run into the backgrounds. The HP tooltip dereferences the
  // result of descriptionOf, which therefore has to know "HP". In the dark box the confetti comes
  // last and is painted over the embers and petals.
  auto page = ui::Stack::make(
      {.children = {
           ui::Positioned::fill(ui::ColoredBox(QColor(0xFF2B1D16))),
           ui::Positioned::make(
               {.left = 20,
                .top = 20,
                .width = 560,
                .child = ui::Wrap::make({.spacing = 8, .runSpacing = 8, .children = flags})}),
           ui::Positioned::make({.left = 20,
                                 .top = 260,
                                 .width = 620,
                                 .child = ui::Wrap::make(
                                     {.spacing = 10, .runSpacing = 10, .children = backgrounds})}),
           ui::Positioned::make(
               {.left = 700,
                .top = 20,
                .child = PixelStatTooltip::make("HP", *PixelStatTooltip::descriptionOf("HP"))}),
           ui::Positioned::make(
               {.left = 900,
                .top = 20,
                .child = PixelStatTooltip::make("AET", aetherStatDescription(12))}),
           ui::Positioned::make(
               {.left = 700,
                .top = 200,
                .width = 400,
                .height = 300,
                .child = ui::ColoredBox(
                    QColor(0xFF1A1A2E),
                    ui::Stack::make(
                        {.fit = ui::StackFit::Expand,
                         .children = {ParticleOverlay::make({.type = ParticleType::ember,
                                                             .color = QColor(0xFFFFAB40),
                                                             .count = 30}),
                                      ParticleOverlay::make({.type = ParticleType::petal,
                                                             .color = QColor(0xFFFFC0CB),
                                                             .count = 15}),
                                      ui::CustomPaint::make(
                                          {.painter = std::make_shared<ConfettiPainter>(
                                               confetti, 0.3, 4, 0.1)})}}))}),
           ui::Positioned::make(
               {.left = 700,
                .top = 520,
                .width = 200,
                .height = 150,
                .child = ui::ColoredBox(
                    QColor(0xFF0D47A1),
                    ui::CustomPaint::make({.painter = std::make_shared<SunburstPainter>(
                                               QColor(255, 255, 255, 40), 0.2)}))})}});
  // The page is laid out for this size: its lowest fixed box, the sunburst, ends at 520 + 150 =
  // 670.
  ui::testing::UiHarness h(page, QSize(1280, 720));
  h.pumpFor(1.0);
  const QImage& img = h.pump();
  saveGalleryImage(img, "kit_decorations");
  // As in the core page, this pixel is outside all the placed samples and shows the page fill.
  EXPECT_NE(img.pixelColor(5, 5), QColor(Qt::transparent));
}

}  // namespace
}  // namespace grivvet::kit
