/*
 * Builds a fighter's selection card, and a wrapper that sets a card above a fading mirror of its
 * lower edge. CharacterCard takes its width W from the window, not from its parent, and buildCard
 * derives nearly every measure from W, so the card scales as one picture. The layers go bottom to
 * top: shadow, frame, patterned backdrop, then a column of portrait, stat bars and ability tiles.
 * ReflectedCardState repeats the width and the 1.62 ratio to find the line it mirrors about, so
 * those numbers and the side padding must change in both places together.
 */
#include "kit/widgets/character_card.h"

#include "grivvet/ui/animation.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/slice_box.h"
#include "simulation/battle_action.h"
#include "simulation/fighter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace grivvet::kit {

// A 1920 wide window gives 384; below 1200 the card stays at 240 and above 3000 at 600.
double characterCardWidth(double layoutWidth) {
  return std::clamp(0.2 * layoutWidth, 240.0, 600.0);
}

// A value of 7 fills 0.35 of the bar, 25 fills it whole and a negative value leaves it empty.
double statBarFraction(double value) {
  return std::clamp(value / 20.0, 0.0, 1.0);
}

// Three species have a fixed theme, so index matters to the others alone. The theme list must hold
// at least five entries, since the lizard reads themes[4].
CardStyle characterCardStyle(Species species, int index) {
  const auto& themes = backgroundThemes();
  switch (species) {
    case Species::bear:
      return {themes[1], BackgroundPattern::bamboo, QColor(0xFFFF6B6B)};
    case Species::lizard:
      return {themes[4], BackgroundPattern::scales, QColor(0xFF6BFF6B)};
    case Species::fox:
      return {themes[0], BackgroundPattern::swirl, QColor(0xFF6B6BFF)};
    default: {
      const int n = static_cast<int>(themes.size());
      // The double modulo keeps a negative index in range: with n = 5, index -1 gives -1, then 4,
      // then 4, where a single % would leave -1.
      return {themes[((index % n) + n) % n], BackgroundPattern::checker, QColor(Qt::white)};
    }
  }
}

namespace {

// Draws a black track and, over it, a fill whose width is the fraction of the track. The fraction
// comes in already clamped, so the fill can't run past the track.
class StatBarPainter final : public ui::CustomPainter {
 public:
  StatBarPainter(double fraction, QColor color) : fraction_(fraction), color_(color) {}
  void paint(QPainter& p, QSizeF size) override {
    const double h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(0.8);
    // The track starts 2 in from the left, and the fill starts at the same edge, so both outlines
    // line up.
    const QRectF track(2, 0, size.width() - 2, h);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::black);
    p.drawRoundedRect(track, 3, 3);
    // At zero the fill is left out, as its 1 wide black outline would still show as a sliver.
    if (fraction_ > 0) {
      const QRectF fill(track.left(), 0, track.width() * fraction_, h);
      QLinearGradient g(fill.topLeft(), fill.bottomLeft());
      QColor low = color_;
      // The lower part is slightly see-through, so the black track darkens it.
      low.setAlpha(200);
      g.setColorAt(0.1, color_);
      g.setColorAt(0.43, color_);
      // Two stops 0.0001 apart make a hard edge at 43 % of the height: full colour above, the
      // darker tone below, like a glossy bar.
      g.setColorAt(0.4301, low);
      g.setColorAt(1.0, low);
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(g);
      p.drawRoundedRect(fill, 3, 3);
    }
    p.restore();
  }
  // Compares the clamped fraction, so a stat going from 20 to 25 needs no new paint. A painter of
  // another type gives a null cast and repaints.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const StatBarPainter*>(&old);
    return !o || o->fraction_ != fraction_ || o->color_ != color_;
  }

 private:
  double fraction_;
  QColor color_;
};

// Builds one stat row, 0.5 s high, with an icon of side s. The icon reaches 0.3 s above the row
// and 0.2 s below it; with s = 0.15 W the upper overhang is 0.045 W, just the gap the card leaves
// between rows. The bar starts at 0.66 s and the icon at 0.36 s, so the icon hides the bar's left
// end. Without a sheet, a bordered square in the stat's colour stands in.
ui::WidgetPtr statBar(double value, QColor color, double s, const QImage& sheet, int cell) {
  ui::WidgetPtr icon =
      sheet.isNull()
          ? PixelFrame::make({.decoration = {.color = color, .border = {1, 3, Qt::black, 1}},
                              .width = s * 0.6,
                              .height = s * 0.6})
          : SpriteIcon(sheet, cell, s);
  // The bar takes the track's height in the column; the icon overlaps the gaps around it, so the
  // card's content fits its 1.62 W.
  return ui::SizedBox::make(
      {.height = 0.5 * s,
       .child = ui::Stack::make(
           {.children = {ui::Positioned::make({.left = 0.66 * s,
                                               .top = 0,
                                               .right = 0,
                                               .height = 0.5 * s,
                                               .child = ui::CustomPaint::make(
                                                   {.painter = std::make_shared<StatBarPainter>(
                                                        statBarFraction(value), color)})}),
                         ui::Positioned::make({.left = 0.36 * s,
                                               .top = -0.3 * s,
                                               .width = s,
                                               .height = s,
                                               .child = ui::Center(icon)})}})});
}

// `slot` is the tile's share of the row: the name below the frame may use all of it.
ui::WidgetPtr abilityTile(const CharacterCardArgs& a, const ActionPtr& action, double W,
                          double slot) {
  // The frame's side, also the least width the whole tile takes below.
  const double side = 0.29 * W;
  // With no loader set, or while the loader still returns a null image, the tile shows a faint
  // question mark in place of the symbol.
  QImage sheet =
      a.abilitySheet ? a.abilitySheet(QString::fromStdString(action->assetPath())) : QImage();
  const int index = static_cast<int>(action->assetIndex());
  ui::WidgetPtr symbol =
      sheet.isNull()
          ? ui::Text::make("?", {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
                                 .fontSize = 16,
                                 .color = QColor(255, 255, 255, 61)})
          : SpriteIcon(sheet, index, side * 0.6, std::nullopt, BlendMode::SrcIn);
  const ActionTypeLook look = actionTypeLook(action->type);
  // The frame is positioned at its own outer size inside a box of the plain side, so the tile's
  // layout counts side and not the outer size.
  ui::WidgetPtr frame = ui::SizedBox::make(
      {.width = side,
       .height = side,
       .child =
           ui::Stack::make({.children = {ui::Positioned::make(
                                {.left = 0,
                                 .top = 0,
                                 .width = AbilityFrame::outerSide(side),
                                 .height = AbilityFrame::outerSide(side),
                                 .child = AbilityFrame::make({.frameType = look.frame,
                                                              .rarity = action->rarity,
                                                              .size = side,
                                                              .icon = ui::Center(symbol)})})}})});
  auto onTap = a.onAbilityTap;
  if (onTap) {
    // The builder is there to get a BuildContext for the callback. The lambda copies the old frame
    // before the variable is reassigned, so it wraps that frame and not itself; the copied action
    // stays valid after the card's arguments are gone.
    frame = ui::Builder::make([frame, onTap, action](ui::BuildContext& c) {
      ui::BuildContext* ctx = &c;
      return ui::GestureDetector::make({.onTap = [ctx, onTap, action] { onTap(*ctx, action); },
                                        .behavior = ui::HitTestBehavior::Opaque,
                                        .child = frame});
    });
  }
  // The width may exceed the frame to give the name more room: with two abilities the slot is 0.74
  // W / 2 - 0.03 W = 0.34 W against a frame of 0.29 W. A name that is still too long ends in an
  // ellipsis on its one line.
  return ui::SizedBox::make(
      {.width = std::max(side, slot),
       .child = ui::Column(
           {.mainAxisSize = ui::MainAxisSize::Min,
            .spacing = 4,
            .children = {frame,
                         ui::Text::make(
                             {.text = QString::fromStdString(action->name).toUpper(),
                              .style = {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
                                        .fontSize = 0.035 * W,
                                        .fontWeight = 900,
                                        .color = QColor(Qt::white),
                                        .letterSpacing = 0.5},
                              .textAlign = ui::TextAlign::Center,
                              .maxLines = 1,
                              .overflow = ui::TextOverflow::Ellipsis,
                              .softWrap = false})}})});
}

// Needs a fighter, as the pointer is dereferenced at once. The layers are pushed in painting
// order, so moving a block changes what covers what.
ui::WidgetPtr buildCard(const CharacterCardArgs& a, double W) {
  const Fighter& f = *a.fighter;
  const CardStyle style = characterCardStyle(f.species, a.index);
  const QString framePath = QStringLiteral("assets/images/ui/character_card_frame_pixel.png");
  ui::WidgetList layers;
  if (a.showShadow) {
    // Equal positive and negative insets move the shadow without resizing it. The shift is in
    // plain units, not a share of W, and it changes at once on hover while the opacity animates.
    const double shift = a.isHovered ? 10 : 6;
    layers.push_back(ui::Positioned::make(
        {.left = shift,
         .top = shift,
         .right = -shift,
         .bottom = -shift,
         .child = ui::AnimatedOpacity(
             a.isHovered ? 0.6 : 1.0, 0.2,
             ColorFiltered::make(
                 {.filter = ColorFilter::mode(QColor(0, 0, 0, 128), BlendMode::SrcIn),
                  .child = NineSliceBox::make({.imagePath = framePath,
                                               .sliceInsets = ui::EdgeInsets::all(64),
                                               .child = ui::SizedBox::expand()})}))}));
  }
  // The same picture and slice insets as the shadow above, so the two outlines match.
  layers.push_back(ui::Positioned::fill(NineSliceBox::make({.imagePath = framePath,
                                                            .sliceInsets = ui::EdgeInsets::all(64),
                                                            .child = ui::SizedBox::expand()})));
  QColor base = style.theme.base;
  // Lets some of the frame picture show through the theme's colour.
  base.setAlpha(200);
  // Clear out to 0.3 of the radius, then darkening to black at alpha 89, about 35 %, towards the
  // corners.
  ui::Gradient vignette{.kind = ui::GradientKind::Radial,
                        .colors = {QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), QColor(0, 0, 0, 89)},
                        .stops = {0, 0.3, 1.0},
                        .radius = 0.75};
  // Inset from the frame so its border stays visible: for W = 400 the backdrop leaves 20 at the
  // sides, 16 at the top and 24 at the bottom. The pattern skips its own base because the coloured
  // box under it has painted one. Odd indices run the pattern the other way, so neighbouring cards
  // differ; the test against 0 also holds for negative odd indices, whose remainder is -1.
  layers.push_back(ui::Positioned::make(
      {.left = 0.05 * W,
       .top = 0.04 * W,
       .right = 0.05 * W,
       .bottom = 0.06 * W,
       .child = ui::Clip::roundedRect(
           ui::BorderRadius::circular(0.02 * W),
           ui::Stack::make(
               {.fit = ui::StackFit::Expand,
                .children = {ui::ColoredBox(base),
                             AnimatedBackground::make({.theme = style.theme,
                                                       .pattern = style.pattern,
                                                       .direction = a.index % 2 != 0 ? -1.0 : 1.0,
                                                       .paintBase = false,
                                                       .blendMode = BlendMode::Screen}),
                             ui::DecoratedBox::make({.decoration = {.gradient = vignette}})}}))}));
  // The length is passed along, so the name needs no terminator. The result is a folder name in
  // the sprite's path, so renaming a species also moves where its picture is looked up.
  const QString species =
      QString::fromUtf8(nameOf(f.species).data(), int(nameOf(f.species).size()));
  // The name is laid over the top of the sprite and takes no height of its own in the column.
  ui::WidgetPtr portrait = ui::SizedBox::make(
      {.width = 0.65 * W,
       .height = 0.65 * W,
       .child = ui::Stack::make(
           {.fit = ui::StackFit::Expand,
            .children = {
                ui::Clip::roundedRect(
                    ui::BorderRadius::circular(0.02 * W),
                    ui::ColoredBox(QColor(0, 0, 0, 77),
                                   PixelImage::make(
                                       {.assetPath =
                                            "assets/images/characters/" + species + "/sprite.png",
                                        .fit = ui::BoxFit::Cover,
                                        .alignment = ui::Alignment::topCenter(),
                                        .errorBuilder =
                                            [W](ui::BuildContext&) {
                                              // A sprite that fails to load leaves a faint square
                                              // a quarter of W wide. W is captured by value
                                              // because this runs after buildCard has returned.
                                              return ui::Center(ui::SizedBox::make(
                                                  {.width = 0.25 * W,
                                                   .height = 0.25 * W,
                                                   .child =
                                                       ui::ColoredBox(QColor(255, 255, 255, 26))}));
                                            }}))),
                ui::Positioned::make({.left = 0,
                                      .top = 0.0005 * W,
                                      .right = 0,
                                      .child = ui::Align::make(
                                          {.alignment = ui::Alignment::topCenter(),
                                           .child = BitmapText::make(
                                               {.text = QString::fromStdString(f.name).toUpper(),
                                                .scale = 0.0007 * W,
                                                .color = style.nameColor,
                                                .letterSpacing = -20})})})}})});
  const Stats stats = f.totalStats();
  const double s = 0.15 * W;
  ui::WidgetList abilities;
  const auto actions = f.actions();
  // Abilities past the third are not shown. With none, the slot below is set to 0 without dividing
  // by the count.
  const std::size_t shown = std::min<std::size_t>(actions.size(), 3);
  // The row between the content's insets (0.1 W) and its own (0.03 W), shared evenly, a little
  // apart so that neighbouring names never touch.
  const double slot = shown ? 0.74 * W / double(shown) - 0.03 * W : 0;
  for (std::size_t i = 0; i < shown; ++i) abilities.push_back(abilityTile(a, actions[i], W, slot));
  // The heights must fit the 1.62 W card less its insets of 0.1 W and 0.06 W, which leaves 1.46 W.
  // Portrait, gaps, bars and ability frame take 1.36 W, so about 0.1 W remains for the ability's
  // name and the 4 above it: 24 at the smallest W of 240. Stretch gives the stat rows their width,
  // as statBar sets just a height.
  ui::WidgetPtr content = ui::Column(
      {.mainAxisSize = ui::MainAxisSize::Min,
       .children = {
           portrait, ui::SizedBox::make({.height = 0.045 * W}),
           ui::Padding::make(
               {.padding = ui::EdgeInsets::symmetric(0.07 * W, 0),
                .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                     .mainAxisSize = ui::MainAxisSize::Min,
                                     .spacing = 0.045 * W,
                                     .children = {statBar(double(stats.attack), QColor(0xFFFF8800),
                                                          s, a.statsIcons, 2),
                                                  statBar(double(stats.defense), QColor(0xFF00AAFF),
                                                          s, a.statsIcons, 3),
                                                  statBar(double(stats.speed), QColor(0xFF00FF00),
                                                          s, a.statsIcons, 4)}})}),
           ui::SizedBox::make({.height = 0.045 * W}),
           ui::Padding::make(
               {.padding = ui::EdgeInsets::only(0.03 * W, 0.015 * W, 0.03 * W, 0),
                .child = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::SpaceEvenly,
                                  .crossAxisAlignment = ui::CrossAxisAlignment::Start,
                                  .children = abilities})})}});
  // The side insets of 0.1 W are part of the 0.74 W used for the ability slots; change them
  // together.
  layers.push_back(ui::Positioned::make(
      {.left = 0.1 * W, .top = 0.1 * W, .right = 0.1 * W, .bottom = 0.06 * W, .child = content}));
  ui::WidgetPtr card = ui::SizedBox::make(
      {.width = W, .height = 1.62 * W, .child = ui::Stack::make({.children = layers})});
  // Scaling wraps the finished stack, so the shadow grows with the card.
  card = ui::AnimatedScale(a.isHovered ? 1.05 : 1.0, 0.2, card, Curves::easeOutCubic);
  // Without a select callback the card gets no detector of its own.
  if (a.onSelect)
    card = ui::GestureDetector::make(
        {.onTap = a.onSelect, .behavior = ui::HitTestBehavior::Opaque, .child = card});
  // The padding makes the widget 1.16 W wide, the width the reflection strip uses. It also leaves
  // 0.16 W beside the card, more than the 0.05 W that hovering adds. It lies outside the detector,
  // so a tap there does not select.
  return ui::Padding::make({.padding = ui::EdgeInsets::symmetric(0.08 * W, 0), .child = card});
}

}  // namespace

// The constraints are ignored on purpose of a shared size: cards in one window get the same W, and
// ReflectedCardState can work it out without measuring. The arguments are copied into the builder,
// which may run again later.
ui::WidgetPtr CharacterCard(CharacterCardArgs args) {
  return ui::LayoutBuilder::make([args](ui::BuildContext& context, const ui::BoxConstraints&) {
    return buildCard(args, characterCardWidth(ui::WindowMetrics::of(context).size.width()));
  });
}

namespace {

// Calls the card builder three times per build: an invisible copy that reserves the card's room, a
// mirrored copy under it, and the live card on top. Just the live card is told about hovering, so
// layout and mirror stay as they were while it reacts.
class ReflectedCardState final : public ui::StateOf<ReflectedCard> {
 public:
  bool hovered = false;
  ui::WidgetPtr build(ui::BuildContext& context) override {
    const auto& a = widget().args;
    // Rounded down to whole units, so the mirror line H falls on one: a 1920 window gives Wp = 384
    // and H = 622 from 622.08.
    const double Wp = std::floor(characterCardWidth(ui::WindowMetrics::of(context).size.width()));
    const double H = std::floor(1.62 * Wp);
    // Hidden but keeping its size, it pushes the gap and the reflection below the place where the
    // live card is drawn.
    ui::WidgetPtr ghost = ui::Visibility::make(
        {.visible = false, .maintainSize = true, .child = a.builder(context, false, false)});
    // Maps y to H - y, so the card's bottom edge comes out on top. With H = 622, y = 622 goes to 0
    // and y = 572 goes to 50, the end of a strip of the default height. The matrix holds its own
    // offset, so no alignment is given to the transform.
    QTransform flip;
    flip.translate(0, H);
    flip.scale(1, -1);
    // The mask uses just the alpha of these colours: the default 0.2 becomes 51 at the top edge
    // and falls to 0 at the bottom.
    ui::Gradient fade{.colors = {QColor(255, 255, 255, int(std::round(a.reflectionOpacity * 255))),
                                 QColor(255, 255, 255, 0)},
                      .begin = ui::Alignment::topCenter(),
                      .end = ui::Alignment::bottomCenter()};
    // As wide as the card with its 0.08 W of padding on both sides; the clip cuts the mirrored
    // card down to the strip's height.
    ui::WidgetPtr reflection = ui::SizedBox::make(
        {.width = 1.16 * Wp,
         .height = a.reflectionHeight,
         .child = ui::Clip::rect(GradientMask::make(
             fade, ui::Stack::make({.children = {ui::Positioned::make(
                                        {.left = 0,
                                         .top = 0,
                                         .child = ui::Transform::make(
                                             {.transform = flip,
                                              .alignment = std::nullopt,
                                              .child = a.builder(context, false, true)})})}})))});
    // Neither the hidden copy nor the mirror may take taps meant for the live card, though both
    // come from the same builder and can hold detectors.
    ui::WidgetPtr back = ui::IgnorePointer::make(
        ui::Column({.mainAxisSize = ui::MainAxisSize::Min,
                    .children = {ghost, ui::SizedBox::make({.height = a.gap}), reflection}}));
    ui::WidgetPtr front = ui::MouseRegion::make(
        {.onEnter = [this](const ui::PointerEvent&) { setState([this] { hovered = true; }); },
         .onExit = [this](const ui::PointerEvent&) { setState([this] { hovered = false; }); },
         .opaque = false,
         .child = a.builder(context, hovered, false)});
    // Both children are aligned to the top centre, which puts the live card right over its hidden
    // copy.
    return ui::Stack::make({.alignment = ui::Alignment::topCenter(), .children = {back, front}});
  }
};

}  // namespace

// Defined here because the state's type is local to this source; the hover flag belongs to one
// mounted card.
std::shared_ptr<ui::State> ReflectedCard::createState() const {
  return std::make_shared<ReflectedCardState>();
}

}  // namespace grivvet::kit
