/*
 * Holds the fixed table of recruit milestones and turns a recruit's completed ids and rewards into
 * the widgets that show them. Id lookup, progress, next task and the bar's markers read that one
 * table, so its order and its six rows shape them together. A tap on a marker hands the milestone
 * id, the reached flag and the rewards to the caller's onMarker. showMilestoneDetails takes the
 * same kinds of values, narrows the rewards to one milestone and reports a claim through onClaim.
 * Nothing here changes a reward or the completed list, so a new state shows only when the caller
 * passes new data.
 */
#include "ui/views/social/recruit_milestones.h"

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/text.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "ui/views/social/claim_reward_overlay.h"
#include "ui/views/social/social_look.h"

#include <QPainter>

#include <algorithm>

namespace grivvet::app {

using namespace grivvet::ui;

// Built once on the first call and kept for the rest of the program, so the returned reference and
// pointers into it stay valid. The last two fields exclude each other: a row with gold has tier
// -1, and a row with a tier from 0 to 2 has gold 0. rewardBand and milestonePicture choose by the
// tier alone, so gold on a chest row would not be shown.
const std::vector<RecruitMilestone>& recruitMilestones() {
  static const std::vector<RecruitMilestone> table = {
      {"seed_planted", QStringLiteral("SEED PLANTED"),
       QStringLiteral("Recruit completes their first challenge battle."),
       QStringLiteral("Complete challenge battle"), 100, -1},
      {"named", QStringLiteral("NAMED"), QStringLiteral("Recruit names their fighter."),
       QStringLiteral("Name their fighter"), 150, -1},
      {"registered", QStringLiteral("REGISTERED"),
       QStringLiteral("Recruit links a Google account."), QStringLiteral("Link Google account"),
       100, -1},
      {"first_win", QStringLiteral("FIRST WIN"), QStringLiteral("Recruit wins any battle."),
       QStringLiteral("Win any battle"), 0, 0},
      {"level_20", QStringLiteral("LEVEL 20"), QStringLiteral("Recruit reaches level 20."),
       QStringLiteral("Reach level 20"), 0, 1},
      {"level_50", QStringLiteral("LEVEL 50"), QStringLiteral("Recruit reaches level 50."),
       QStringLiteral("Reach level 50"), 0, 2},
  };
  return table;
}

// Returns a copy, because the fallback for an unknown id is built on the spot and has no row to
// refer to. Its tier of -1 sends it down the gold path, so the dialog shows it with a reward of
// "0g".
RecruitMilestone recruitMilestone(const std::string& id) {
  for (const auto& m : recruitMilestones())
    if (m.id == id) return m;
  const QString text = QString::fromStdString(id);
  return {id, text, QString(), text, 0, -1};
}

namespace {
bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

// Counts each completed id that has a row in the table: two known ids and one unknown give 2 /
// 6.0, about 0.33. An id listed twice counts twice, and the clamp only keeps the total from
// passing 1. The 6.0 stands for the number of rows and has to change with the table.
double recruitProgress(const std::vector<std::string>& completed) {
  int n = 0;
  for (const auto& id : completed)
    for (const auto& m : recruitMilestones()) n += m.id == id ? 1 : 0;
  return std::clamp(n / 6.0, 0.0, 1.0);
}

// Walks the table rather than the completed list, so a gap comes first: with "seed_planted" and
// "registered" done, the answer is the task of "named". The closing text must go on ending in a
// space and the emoji, since nextTaskLine looks for exactly that ending to paint its glyph.
QString nextMilestoneTask(const std::vector<std::string>& completed) {
  for (const auto& m : recruitMilestones())
    if (!contains(completed, m.id)) return m.nextTask;
  return QStringLiteral("All milestones complete! \U0001F389");
}

// Without stats the result is empty, the same as for a recruit with nothing waiting. Both name and
// species must match, and the order of the stats is kept, which later decides which reward a claim
// takes first.
std::vector<protocol::ClaimableReward> recruitRewards(
    const std::optional<protocol::ReferralStats>& stats, const protocol::RecruitSummary& recruit) {
  std::vector<protocol::ClaimableReward> out;
  if (!stats) return out;
  for (const auto& r : stats->claimableRewards)
    if (r.recruitName == recruit.recruitName && r.recruitSpecies == recruit.recruitSpecies &&
        !r.claimed)
      out.push_back(r);
  return out;
}

// Tests the claimed flag itself, so it also works on a list that recruitRewards has not filtered.
// The first match in the input stays first in the result, and the dialog's CLAIM takes that one.
std::vector<protocol::ClaimableReward> claimableFor(
    const std::vector<protocol::ClaimableReward>& rewards, const std::string& milestoneId) {
  std::vector<protocol::ClaimableReward> out;
  for (const auto& r : rewards)
    if (r.milestoneType == milestoneId && !r.claimed) out.push_back(r);
  return out;
}

// The percentages are display text only and add up to 100 in each tier, for example 5 + 35 + 40 +
// 20 + 0 for tier 2. The GUARANTEED row of that tier stands outside the sum. The last return
// catches tier 0 as well as any other number, and its missing colour makes rewardBand fall back to
// the pale brown.
ChestOdds chestOdds(int chestTier) {
  if (chestTier == 2)
    return {QStringLiteral("Legendary"),
            QColor(0xFFFFD700),
            {{QStringLiteral("GUARANTEED"), QStringLiteral("1 x Legendary")},
             {QStringLiteral("Legendary"), QStringLiteral("5%")},
             {QStringLiteral("Epic"), QStringLiteral("35%")},
             {QStringLiteral("Rare"), QStringLiteral("40%")},
             {QStringLiteral("Uncommon"), QStringLiteral("20%")},
             {QStringLiteral("Common"), QStringLiteral("0%")}}};
  if (chestTier == 1)
    return {QStringLiteral("Rare"),
            QColor(0xFFADD8E6),
            {{QStringLiteral("Legendary"), QStringLiteral("0%")},
             {QStringLiteral("Epic"), QStringLiteral("25%")},
             {QStringLiteral("Rare"), QStringLiteral("35%")},
             {QStringLiteral("Uncommon"), QStringLiteral("40%")},
             {QStringLiteral("Common"), QStringLiteral("0%")}}};
  return {QStringLiteral("Common"),
          std::nullopt,
          {{QStringLiteral("Legendary"), QStringLiteral("0%")},
           {QStringLiteral("Epic"), QStringLiteral("0%")},
           {QStringLiteral("Rare"), QStringLiteral("8%")},
           {QStringLiteral("Uncommon"), QStringLiteral("17%")},
           {QStringLiteral("Common"), QStringLiteral("75%")}}};
}

// The comparison is exact in letter case, so the word has to be passed as chestOdds spells it.
// "RARE" would come out white; for that reason rewardBand uppercases only the text it displays.
// The GUARANTEED key matches nothing and is white too.
QColor rarityColor(const QString& word) {
  if (word == QStringLiteral("Uncommon")) return QColor(0xFF69F0AE);
  if (word == QStringLiteral("Rare")) return QColor(0xFF448AFF);
  if (word == QStringLiteral("Epic")) return QColor(0xFFE040FB);
  if (word == QStringLiteral("Legendary")) return QColor(0xFFFFD700);
  return Qt::white;
}

// Spreads the 48-wide markers so that the last one ends flush with the right edge. For width 348
// and count 6 a step is 300 / 6 = 50: marker 0 starts at 50 and marker 5 at 300, ending at 348.
// The count must not be zero; the bar's loop never calls this with one.
double milestoneMarkerLeft(int index, double width, int count) {
  return (index + 1) * (width - 48) / count;
}

namespace {

const QColor kMilestoneGold(0xFFFFD700);
const QColor kPaleBrown(0xFFDCC6B3);
const QString kChestImage = QStringLiteral("assets/images/ui/chest_closed.png");

// Gives null while the sprite sheets are not loaded or lack "stats_icons", so each caller has to
// test the result before using it.
WidgetPtr goldIcon(double size) {
  const auto sheets = AppAssetLoader::spriteSheets();
  if (!sheets || !sheets->contains(QStringLiteral("stats_icons"))) return nullptr;
  return kit::SpriteIcon(sheets->value(QStringLiteral("stats_icons")), 1 * 4 + 1, size);
}

// A chest tier picks the tinted chest image, anything else the gold icon. When the icon is
// unavailable, an empty box of the same size keeps the surrounding layout from shifting.
WidgetPtr milestonePicture(const RecruitMilestone& m, double size) {
  if (m.chestTier >= 0) return squareImage(kChestImage, size, chestTierColor(m.chestTier));
  if (auto icon = goldIcon(size)) return icon;
  return SizedBox::make({.width = size, .height = size});
}

// A party popper: a cone and three bits of confetti.
class PopperGlyph final : public CustomPainter {
 public:
  // Draws on a grid eight units wide, with the unit taken from the width alone, so it expects a
  // square area.
  void paint(QPainter& painter, QSizeF size) override {
    const double u = size.width() / 8;
    const QColor cone(0xFFFFB74D);
    // Each row starts half a unit further right and is one unit narrower than the row above, which
    // keeps all four centred on x = 3 units. The first runs from 1 to 5, the last from 2.5 to 3.5.
    for (int i = 0; i < 4; ++i)
      painter.fillRect(QRectF(u * (1 + i * 0.5), u * (3 + i), u * (4 - i), u), cone);
    painter.fillRect(QRectF(u * 5, u * 1, u, u), QColor(0xFFE040FB));
    painter.fillRect(QRectF(u * 6.5, u * 3, u, u), QColor(0xFF69F0AE));
    painter.fillRect(QRectF(u * 3, u * 0, u, u), QColor(0xFF448AFF));
  }
};

// Includes the leading space, so that chopping it leaves no trailing blank on the text. Its size
// is three UTF-16 units, one for the space and two for the emoji, which is why the code uses
// size() and not a count of visible characters.
const QString kPopper = QStringLiteral(" \U0001F389");

}  // namespace

// Only a task that ends in kPopper gets the glyph; other tasks pass through unchanged. The text is
// the flexible part of the row, so in a narrow space it is cut with an ellipsis while the glyph
// keeps its size of 1.5 times the font size.
WidgetPtr nextTaskLine(const QString& task, double size, QColor color) {
  QString text = QStringLiteral("NEXT: ") + task;
  const bool popper = text.endsWith(kPopper);
  if (popper) text.chop(kPopper.size());
  WidgetList row = {Flexible::make({.child = Text::make({.text = text,
                                                         .style = socialPixel(size, color),
                                                         .maxLines = 1,
                                                         .overflow = TextOverflow::Ellipsis})})};
  if (popper) {
    row.push_back(SizedBox::make({.width = size}));
    row.push_back(CustomPaint::make(
        {.painter = std::make_shared<PopperGlyph>(), .size = QSizeF(size * 1.5, size * 1.5)}));
  }
  return Row({.mainAxisSize = MainAxisSize::Min, .children = std::move(row)});
}

// The arguments move into shared ownership because the layout callback and the tap handlers run
// after this function has returned. The fill follows the given progress and the reached flags
// follow the completed list; nothing here compares the two, so the caller has to derive both from
// the same data.
WidgetPtr recruitProgressBar(RecruitBarArgs args) {
  auto shared = std::make_shared<RecruitBarArgs>(std::move(args));
  return SizedBox::make(
      {.height = 25,
       .child = LayoutBuilder::make([shared](BuildContext&, const BoxConstraints& c) -> WidgetPtr {
         // The marker positions depend on the real width, which is known only inside the layout
         // callback. The bar stops 24 short of it, half a marker, so a full bar ends at the centre
         // of the last marker: with w = 348 both are at 324. The max keeps the width from going
         // negative in a very narrow space.
         const double w = c.maxWidth;
         WidgetList layers = {Positioned::make(
             {.left = 0,
              .top = 0,
              .width = std::max(0.0, w - 24),
              .height = 25,
              .child = kit::TexturedProgressBar::make(
                  {.height = 25,
                   .value = shared->progress,
                   .fillGradient = {.colors = {QColor(0xFFB9F6CA), QColor(0xFF69F0AE),
                                               QColor(0xFF64DD17), QColor(0xFF33691E)},
                                    .stops = {0, 0.25, 0.75, 1},
                                    .begin = Alignment::topCenter(),
                                    .end = Alignment::bottomCenter()},
                   .fillFromLeft = true,
                   .insetFactor = 0.25})})};
         // The markers need the sheets' gold icon; without them the bar alone shows progress.
         const auto sheets = AppAssetLoader::spriteSheets();
         if (sheets && sheets->contains(QStringLiteral("stats_icons"))) {
           const auto& table = recruitMilestones();
           // The second bound keeps the index within the table's six rows when markerCount is
           // larger. A smaller count shows the first milestones only, spread over the whole bar,
           // and a count of zero skips the loop and with it the division by zero.
           for (int i = 0; i < shared->markerCount && i < 6; ++i) {
             const RecruitMilestone& m = table[std::size_t(i)];
             const bool reached = contains(shared->completed, m.id);
             // A top of -11.5 is (25 - 48) / 2, which centres the 48-high marker on the 25-high
             // bar. The tap handler holds its own copy of the id and of the reached flag, both as
             // they were when the bar was laid out.
             layers.push_back(Positioned::make(
                 {.left = milestoneMarkerLeft(i, w, shared->markerCount),
                  .top = -11.5,
                  .width = 48,
                  .height = 48,
                  .child = GestureDetector::make(
                      {.onTap =
                           [shared, id = m.id, reached] {
                             if (shared->onMarker) shared->onMarker(id, reached, shared->rewards);
                           },
                       .behavior = HitTestBehavior::Opaque,
                       .child = milestonePicture(m, 48),
                       .key = shared->keyPrefix.isEmpty()
                                  ? Key()
                                  : Key(shared->keyPrefix + QString::number(i))})}));
           }
         }
         return Stack::make({.children = std::move(layers)});
       })});
}

namespace {

WidgetPtr statusTag(bool completed) {
  WidgetList row;
  const QColor text = completed ? QColor(0xFFC8E6C9) : kPaleBrown;
  if (completed) {
    // The pixel font has no check mark.
    row.push_back(kit::PixelCheckIcon(7, text));
    row.push_back(SizedBox::make({.width = 7}));
  }
  row.push_back(
      Text::make({.text = completed ? QStringLiteral("COMPLETED") : QStringLiteral("PENDING"),
                  .style = socialPixel(7, text)}));
  return ColoredBox(completed ? QColor(0xFF3F6340) : QColor(0xFF5D4037),
                    Padding::make({.padding = EdgeInsets::symmetric(8, 4),
                                   .child = Row({.mainAxisSize = MainAxisSize::Min,
                                                 .children = std::move(row)})}));
}

// Shows a chest's name and odds for a tier of 0 or more, otherwise the gold amount, such as
// "150g". The gold icon is left out together with its gap when the sheets are not ready, so the
// amount stays centred.
WidgetPtr rewardBand(const RecruitMilestone& m) {
  WidgetPtr content;
  if (m.chestTier >= 0) {
    const ChestOdds odds = chestOdds(m.chestTier);
    WidgetList rows = {Text::make({.text = odds.name + QStringLiteral(" Chest"),
                                   .style = socialPixel(10, odds.color.value_or(kPaleBrown)),
                                   .textAlign = TextAlign::Center}),
                       SizedBox::make({.height = 8})};
    for (std::size_t i = 0; i < odds.rows.size(); ++i) {
      const auto& [key, value] = odds.rows[i];
      // Even rows get the lighter shade (alpha 38 of 255) and odd rows the darker one (77), so
      // that neighbouring rows can be told apart.
      rows.push_back(ColoredBox(
          QColor(0, 0, 0, i % 2 == 0 ? 38 : 77),
          Padding::make(
              {.padding = EdgeInsets::symmetric(8, 4),
               .child =
                   Row({.children = {Text::make({.text = key.toUpper(),
                                                 .style = socialPixel(7, rarityColor(key))}),
                                     Spacer(),
                                     Text::make({.text = value, .style = socialPixel(7)})}})})));
    }
    content = Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                      .mainAxisSize = MainAxisSize::Min,
                      .children = std::move(rows)});
  } else {
    WidgetList row;
    if (auto icon = goldIcon(28)) {
      row.push_back(icon);
      row.push_back(SizedBox::make({.width = 6}));
    }
    row.push_back(Text::make(
        {.text = QStringLiteral("%1g").arg(m.gold), .style = socialPixel(10, kMilestoneGold)}));
    content = Row({.mainAxisAlignment = MainAxisAlignment::Center,
                   .mainAxisSize = MainAxisSize::Min,
                   .children = std::move(row)});
  }
  return ColoredBox(QColor(0, 0, 0, 66),
                    Padding::make({.padding = EdgeInsets::all(10), .child = content}));
}

}  // namespace

// The references are only read during this call. The builder keeps copies of the milestone, the
// matching rewards and the callback, because it may run again while the dialog is open. Rewards
// claimed elsewhere in the meantime therefore do not change an open dialog.
void showMilestoneDetails(BuildContext& context, const std::string& milestoneId, bool completed,
                          const std::vector<protocol::ClaimableReward>& rewards,
                          std::function<void(protocol::ClaimableReward)> onClaim) {
  const RecruitMilestone m = recruitMilestone(milestoneId);
  const auto claimable = claimableFor(rewards, milestoneId);
  showDialog(context,
             [m, completed, claimable, onClaim](BuildContext& dialog) -> WidgetPtr {
               auto* ctx = &dialog;
               WidgetList column = {
                   Center(milestonePicture(m, 48)),
                   SizedBox::make({.height = 12}),
                   Text::make({.text = m.name,
                               .style = socialPixel(12, kPaleBrown),
                               .textAlign = TextAlign::Center}),
                   SizedBox::make({.height = 8}),
                   Center(statusTag(completed)),
                   SizedBox::make({.height = 12}),
                   Text::make({.text = m.description,
                               .style = socialPixel(8).merge({.height = 1.8}),
                               .textAlign = TextAlign::Center}),
                   SizedBox::make({.height = 12}),
                   rewardBand(m),
               };
               // The button depends on a waiting reward alone, not on the completed flag. With two
               // rewards waiting for one milestone, a tap passes on just the first; the other
               // needs the dialog to be opened again.
               if (!claimable.empty()) {
                 const protocol::ClaimableReward first = claimable.front();
                 column.push_back(SizedBox::make({.height = 16}));
                 column.push_back(Center(kit::GrivvButton::make({.label = QStringLiteral("CLAIM"),
                                                                 .onPressed =
                                                                     [ctx, first, onClaim] {
                                                                       // The dialog closes before the callback runs. In the
                                                                       // other order, pop would take away whatever route
                                                                       // onClaim had just opened and leave this dialog
                                                                       // standing.
                                                                       Navigator::of(*ctx).pop();
                                                                       if (onClaim) onClaim(first);
                                                                     },
                                                                 .faceColor = QColor(0xFF3F6340),
                                                                 .rimColor = QColor(0xFF538D56),
                                                                 .textColor = kMilestoneGold,
                                                                 .height = 36,
                                                                 .width = 180,
                                                                 .fontSize = 10,
                                                                 .key = Key("milestone_claim")})));
               }
               auto panel = kit::GrivvetPanel::make(
                   {.title = QStringLiteral("MILESTONE"),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                                     .mainAxisSize = MainAxisSize::Min,
                                     .children = std::move(column)}),
                    .width = 340,
                    .topInset = 40,
                    .bottomInset = 0});
               // The outer detector closes the dialog on a tap beside the panel. The inner one has
               // an empty handler on purpose: it takes the taps that land on the panel, which
               // would otherwise reach the outer detector and close it.
               return GestureDetector::make(
                   {.onTap = [ctx] { Navigator::of(*ctx).pop(); },
                    .behavior = HitTestBehavior::Opaque,
                    .child = Center(GestureDetector::make(
                        {.onTap = [] {}, .behavior = HitTestBehavior::Opaque, .child = panel})),
                    .key = Key("milestone_dialog")});
             },
             {.barrierColor = QColor(0, 0, 0, 138)});
}

}  // namespace grivvet::app
