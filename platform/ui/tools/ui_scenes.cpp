// The toolkit's sample scene for the scene tool and the window check: a page with a framed grid,
// pixel-font text, an animated badge, a spinner, a scroll view, a text field and a button that
// opens a dialog.

#include "core/test_scenes.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/text_field.h"
#include "grivvet/ui/ui_root.h"

namespace {

using namespace grivvet::ui;

// Names the font by family only, so the style can be made before the font is loaded. The page
// title merges a size of 16 over the 10 given here.
const TextStyle kPixel{
    .fontFamily = QString(Fonts::kPixelFamily), .fontSize = 10.0, .color = QColor(Qt::white)};

// A badge that keeps swelling and shrinking, so the scene has something that changes from frame to
// frame without input. The widget itself holds nothing; the running animation lives in PulseState.
class Pulse final : public StatefulWidget {
 public:
  std::shared_ptr<State> createState() const override;
};
class PulseState final : public StateOf<Pulse> {
 public:
  // The controller has to exist before the curve, which is built on a reference to it. One run
  // takes 0.8 seconds, about 48 frames at 60 a second, and repeat keeps it going until dispose.
  void initState() override {
    c_ = std::make_unique<AnimationController>(context(), 0.8);
    c_->repeat(true);
    curved_ = std::make_unique<CurvedAnimation>(*c_, grivvet::Curves::easeInOut);
  }
  void dispose() override { c_->dispose(); }
  WidgetPtr build(BuildContext&) override {
    WidgetPtr badge = Container::make({.padding = EdgeInsets::symmetric(6, 3),
                                       .color = QColor(0xFF, 0x52, 0x52),
                                       .child = Text::make({.text = "NEW", .style = kPixel})});
    // The badge is made once per build and captured, so a tick makes only a new Transform around
    // the same widget. The scale runs from 0.9 at value 0 through 1.0 at 0.5 to 1.1 at 1. The
    // lambda holds a plain pointer to the curve, which this state owns, so the curve must not be
    // replaced while the built widget is in use.
    Animation* a = curved_.get();
    return AnimatedBuilder(*curved_, [a, badge](BuildContext&) {
      return Transform::scale(0.9 + 0.2 * a->value(), badge);
    });
  }

 private:
  // Keep this order: members are destroyed last to first, so the curve goes before the controller
  // it refers to.
  std::unique_ptr<AnimationController> c_;
  std::unique_ptr<CurvedAnimation> curved_;
};
// Defined down here because make_shared needs the complete PulseState.
std::shared_ptr<State> Pulse::createState() const {
  return std::make_shared<PulseState>();
}

WidgetPtr samplePage() {
  WidgetList cells;
  // Twelve cells fill three rows of the four-column grid below. The icon numbers run 0, 2, 4 up to
  // 22; the remainder would matter only from the fourteenth cell on, where 26 becomes 1.
  for (int i = 0; i < 12; ++i) {
    cells.push_back(Container::make({
        .decoration = BoxDecoration{.color = QColor(0x3a, 0x2a, 0x20),
                                    .border = BorderSide{QColor(0x8B, 0x73, 0x55), 2},
                                    .borderRadius = BorderRadius::circular(4)},
        .child = Center(Icon::make(
            {.icon = StockIcon(i * 2 % 25), .size = 28, .color = QColor(0xE0, 0xD0, 0xB0)})),
    }));
  }
  WidgetList rows;
  for (int i = 0; i < 12; ++i) {
    rows.push_back(Padding::make(
        {.padding = EdgeInsets::symmetric(8, 6),
         .child =
             Text::make({.text = QString("Patch note line %1").arg(i + 1), .style = kPixel})}));
  }
  // The Builder gives the button a context of its own inside the page, and so below the Navigator
  // that sampleApp puts around it. The tap handler runs long after this builder has returned; its
  // capture refers to the context object itself, which therefore has to live as long as the
  // handler can be called.
  auto button = Builder::make([](BuildContext& ctx) {
    return GestureDetector::make(
        {.onTap =
             [&ctx] {
               // Both answers do the same: they pop the dialog through its own context c, not the
               // button's, and no choice is passed back to the page.
               showDialog(ctx, [](BuildContext& c) {
                 return AlertDialog("Found Existing Account", "Continue with it?",
                                    {{"NO", [&c] { Navigator::of(c).pop(); }},
                                     {"YES", [&c] { Navigator::of(c).pop(); }}});
               });
             },
         .behavior = HitTestBehavior::Opaque,
         .child =
             Container::make({.padding = EdgeInsets::symmetric(14, 10),
                              .color = QColor(0x2E, 0x7D, 0x32),
                              .child = Text::make({.text = "OPEN DIALOG", .style = kPixel})})});
  });
  // The column holds a title row, a middle row that takes the height left over, and an input row.
  // At the registered 960 by 540, padding leaves a width of 928. The middle row loses 16 to its
  // gap and shares the other 912 as 3 to 2, so the grid gets 547.2 and the scroll view 364.8.
  // Three gaps of 8 in the grid then leave 130.8 per cell. The Spacer pushes the progress ring to
  // the right end of the title row. The text field takes focus by itself, so keys reach it without
  // a tap.
  return DecoratedBox::
      make(
          {
              .decoration = {.gradient = Gradient{.colors = {QColor(0x20, 0x30, 0x60),
                                                             QColor(0x10, 0x10, 0x20)},
                                                  .begin = Alignment::topCenter(),
                                                  .end = Alignment::bottomCenter()}},
              .child = Padding::make({.padding = EdgeInsets::all(16),
                                      .child = Column({.crossAxisAlignment =
                                                           CrossAxisAlignment::Stretch,
                                                       .spacing = 12,
                                                       .children =
                                                           {
                                                               Row({.spacing = 12,
                                                                    .children = {Text::
                                                                                     make(
                                                                                         {.text = QString::fromUtf8("GR"
                                                                                                                    "IV"
                                                                                                                    "VE"
                                                                                                                    "T "
                                                                                                                    "UI"
                                                                                                                    " "
                                                                                                                    "\u25B6 \u2713 \U0001F389"),
                                                                                          .style = kPixel
                                                                                                       .merge({.fontSize =
                                                                                                                   16.0})}),
                                                                                 std::make_shared<Pulse>(), Spacer(),
                                                                                 ProgressRing::make(
                                                                                     {.size =
                                                                                          28})}}),
                                                               Expanded(
                                                                   Row({.crossAxisAlignment =
                                                                            CrossAxisAlignment::Stretch,
                                                                        .spacing = 16,
                                                                        .children =
                                                                            {
                                                                                Expanded(
                                                                                    Grid::make(
                                                                                        {.crossAxisCount =
                                                                                             4,
                                                                                         .mainAxisSpacing = 8,
                                                                                         .crossAxisSpacing = 8,
                                                                                         .children = cells}),
                                                                                    3),
                                                                                Expanded(
                                                                                    Container::
                                                                                        make({.color =
                                                                                                  QColor(0, 0, 0, 90),
                                                                                              .child = ScrollView::make({.child = Column({.crossAxisAlignment =
                                                                                                                                              CrossAxisAlignment::Start,
                                                                                                                                          .children = rows})})}),
                                                                                    2),
                                                                            }})),
                                                               Row({.spacing = 12,
                                                                    .children =
                                                                        {
                                                                            Expanded(
                                                                                Container::make(
                                                                                    {.padding =
                                                                                         EdgeInsets::all(
                                                                                             8),
                                                                                     .color = QColor(0,
                                                                                                     0,
                                                                                                     0, 120),
                                                                                     .child = TextField::make({.hint =
                                                                                                                   "Your name",
                                                                                                               .style = kPixel,
                                                                                                               .maxLength = 12,
                                                                                                               .autofocus = true})})),
                                                                            button,
                                                                        }}),
                                                           }})}),
          });
}

// The page is the Navigator's first route, which gives the dialog a navigator to open on and to be
// popped from. samplePage runs inside the route's builder, so the page's widgets are made when the
// route is built, not here.
WidgetPtr sampleApp() {
  return Navigator::make({.initialRoute = PageRoute::make({.builder = [](BuildContext&) {
                            return ScaffoldMessenger::make(samplePage());
                          }})});
}

// The base class receives the widgets before the constructor body loads the font. The result of
// the load is not checked, so the scene also comes up when the font file is missing, with other
// glyphs and widths.
class SampleScene final : public UiRoot {
 public:
  SampleScene() : UiRoot(sampleApp()) { Fonts::loadPixelFont(); }
};

// This constant exists for its initialiser, which adds the scene to the list before main() starts.
// Only the factory is stored at that point: widgets and fonts wait until it is called, by which
// time a GUI application can exist. Each call makes a fresh scene with its own state.
const bool registered = grivvet::TestScenes::add(
    {"ui_sample", "toolkit sample page: grid, text, animation, scroll, text field, dialog button",
     [] { return std::make_unique<SampleScene>(); }, QSize(960, 540)});

}  // namespace
