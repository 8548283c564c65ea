/*
 * Shows the league boards and lets the player open a row's fighter and pick it as an opponent.
 * Choosing a board starts a load, which numbers the received rows by position and swaps them in as
 * one ShownBoard; the list then plays the player's rise in rank or scrolls to the player's row.
 * board_ is the board chosen, while shown_ holds the rows with the board they were loaded for, and
 * the two can differ while a load runs. Work that finishes late checks that the page is still
 * mounted, and a load also checks that it is still the newest.
 */
#include "ui/screens/leaderboard/leaderboard_screen.h"

#include "core/config/app_config.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/services/geo_service.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/client_converters.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "grivvet/state/providers.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/dashboard_stats_panel.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_flag.h"
#include "models/species.h"
#include "protocol/client.h"
#include "ui/screens/routes.h"
#include "ui/views/cards/fighter_detail_view.h"
#include "ui/views/social/combat_log_panel.h"
#include "ui/views/social/social_look.h"

#include <algorithm>
#include <cmath>

namespace grivvet::app {

// Level 49 gives "Training", 50 and 98 give "Gladiator", and 99 upwards gives "Champion". The
// strings are also the names compared in the captions and sent to the server, so they must match
// the selector's names exactly.
std::string leaderboardFor(std::int64_t level) {
  return level < 50 ? "Training" : level < 99 ? "Gladiator" : "Champion";
}

namespace {
// A name that is not a known species becomes a bear. The cast goes by position, so the app's enum
// and the protocol's enum must list the species in the same order.
protocol::Species wireSpecies(const std::string& name) {
  const auto s = speciesFromString(name).value_or(Species::bear);
  return static_cast<protocol::Species>(static_cast<int>(s));
}
}  // namespace

// Builds the rows on the client from the friend list plus the player, if there is one. Fields a
// friend entry lacks fall back to level 1, zero wins, losses and score, and a bear. The ranks stay
// 0 until renumber runs on the sorted rows.
std::vector<protocol::LeaderboardEntry> friendsBoard(
    const std::vector<protocol::FriendEntry>& friends, const std::optional<Fighter>& me) {
  std::vector<protocol::LeaderboardEntry> rows;
  for (const auto& f : friends) {
    protocol::LeaderboardEntry e;
    e.fighterId = f.fighterId;
    e.name = f.name;
    e.league = "Friends";
    e.level = f.fighterLevel.value_or(1);
    e.wins = f.wins.value_or(0);
    e.losses = f.losses.value_or(0);
    e.score = f.score.value_or(0);
    e.rank = 0;
    e.species = wireSpecies(f.fighterSpecies.value_or("bear"));
    rows.push_back(std::move(e));
  }
  if (me) {
    protocol::LeaderboardEntry e;
    e.fighterId = me->id;
    e.name = me->name;
    e.league = "Friends";
    e.level = me->level;
    e.score = me->score;
    e.rank = 0;
    e.species = static_cast<protocol::Species>(static_cast<int>(me->species));
    // The history holds one flag per battle, so the record is counted here: true adds a win, false
    // a loss.
    for (const bool won : me->battleHistory) (won ? e.wins : e.losses) += 1;
    rows.push_back(std::move(e));
  }
  // Rows with a positive score come first, highest score on top; the rest follow by level. Scores
  // 0, 300 and 0 at levels 60, 52 and 80 come out as 300, then level 80, then level 60. The sort
  // is stable, so on a tie the player, who was added last, stays below the friends.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    const bool as = a.score > 0, bs = b.score > 0;
    if (as != bs) return as;
    return as ? a.score > b.score : a.level > b.level;
  });
  return rows;
}

// Replaces whatever ranks the rows carried, so that rank is index plus one. The rise relies on
// this: it ends at a list index and counts down to the rank of the same row.
void renumber(std::vector<protocol::LeaderboardEntry>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].rank = std::int64_t(i) + 1;
}

// Finds the list indices between which the viewer's row climbs, or nothing when there is no climb
// to show: the Friends board, no viewer, a viewer not in the rows, no previous rank, or a rank
// that did not improve. Previous rank 8 and index 4 (rank 5) give 7 to 4.
std::optional<std::pair<int, int>> riseIndices(const std::vector<protocol::LeaderboardEntry>& rows,
                                               const std::string& viewerId,
                                               const std::string& board) {
  if (board == "Friends" || viewerId.empty()) return std::nullopt;
  for (std::size_t m = 0; m < rows.size(); ++m) {
    if (rows[m].fighterId != viewerId) continue;
    const auto p = rows[m].previousRank;
    if (!p || std::int64_t(m) + 1 >= *p) return std::nullopt;
    // A previous rank beyond the loaded rows starts from the last one: rank 120 in a list of 50
    // gives index 49 instead of a position outside the list.
    const int n = int(rows.size());
    return std::pair(std::clamp(int(*p) - 1, 0, n - 1), int(m));
  }
  return std::nullopt;
}

// Scroll offset that puts a row in the middle of the viewport; the 8 is the list's top padding.
// With a stride of 108, index 10 and a viewport of 540, that is 1080 + 8 - 216 = 872. Rows near
// either end are clamped, and a negative maxScroll counts as 0, because std::clamp needs its lower
// bound not to exceed the upper.
double centeredOffset(int index, double viewport, double maxScroll) {
  return std::clamp(kLeaderboardRowStride * index + 8 - (viewport - kLeaderboardRowStride) / 2, 0.0,
                    std::max(0.0, maxScroll));
}

// The number shown on the climbing row, interpolated from the old rank to the new one. From index
// 7 to rank 5 it reads 8 at t = 0, 7 at t = 0.5 (6.5 rounded away from zero) and 5 at t = 1.
int risingRank(int fromIndex, std::int64_t rank, double t) {
  return int(std::lround(double(fromIndex + 1) + (double(rank) - (fromIndex + 1)) * t));
}

namespace {

using namespace grivvet::ui;
using std::chrono::milliseconds;

const QColor kBoardGold(0xFFFFD700);

// Whatever is not rank 1 or 2 comes out bronze, so callers test for rank 3 or better first.
QColor medal(std::int64_t rank) {
  return rank == 1 ? QColor(0xFFFFD700) : rank == 2 ? QColor(0xFFC0C0C0) : QColor(0xFFCD7F32);
}

// Decides whether a row displays its score or its level. On the Friends board this goes row by
// row, using the same positive-score test as the sort in friendsBoard, so each row shows the value
// it was ordered by.
bool rankedByPoints(const std::string& board, const protocol::LeaderboardEntry& e) {
  return (board == "Friends" && e.score > 0) || board == "Gladiator" || board == "Champion";
}

// Returns null while the sprite sheets or this sheet are not available; callers test the result
// and lay out the row or button without the icon.
WidgetPtr boardIcon(int cell, double size, std::optional<QColor> tint = std::nullopt,
                    BlendMode mode = BlendMode::SrcIn) {
  const auto sheets = AppAssetLoader::spriteSheets();
  if (!sheets || !sheets->contains(QStringLiteral("ui_icons"))) return nullptr;
  return kit::SpriteIcon(sheets->value(QStringLiteral("ui_icons")), cell, size, tint, mode);
}

// The player's row grows to 1.04 once when first shown and stays there.
class GrowOnce final : public StatefulWidget {
 public:
  GrowOnce(WidgetPtr child, Key key) : StatefulWidget(std::move(key)), child(std::move(child)) {}
  std::shared_ptr<State> createState() const override;
  WidgetPtr child;
};

// The controller runs forward once from initState, so a rebuild of the row does not start the
// growth again. The builder reads the child from the current widget on each tick, which lets a row
// rebuilt in the middle of the growth show its new content.
class GrowOnceState final : public StateOf<GrowOnce> {
 public:
  void initState() override {
    grow_ = std::make_unique<AnimationController>(context(), 0.8);
    grow_->forward();
  }
  void dispose() override { grow_->dispose(); }
  WidgetPtr build(BuildContext&) override {
    auto* self = this;
    return AnimatedBuilder(*grow_, [self](BuildContext&) {
      return Transform::scale(1 + 0.04 * Curves::easeOutCubic.transform(self->grow_->value()),
                              self->widget().child);
    });
  }

 private:
  std::unique_ptr<AnimationController> grow_;
};

std::shared_ptr<State> GrowOnce::createState() const {
  return std::make_shared<GrowOnceState>();
}

class Leaderboard final : public state::ConsumerStatefulWidget {
 public:
  std::shared_ptr<State> createState() const override;
};

// A rise passes through several steps: loadData finds the indices, startRise sets them and jumps
// to the old place, a timer starts the animation, and the status listener clears the indices at
// the end. While they are set, the list hides the player's row and risingRow draws it on a layer
// above.
class LeaderboardState final : public state::ConsumerState<Leaderboard> {
 public:
  void initState() override {
    rise_ = std::make_unique<AnimationController>(context(), 0.9);
    // Clearing the indices takes away the climbing layer and makes the real row visible again in
    // the same rebuild, so the row is neither doubled nor missing.
    rise_->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::Completed && mounted())
        setState([this] { riseFrom_ = riseTo_ = std::nullopt; });
    });
    // Chosen before loadData starts, because the load reads board_ to know what to fetch. Without
    // an active fighter the board stays "Training".
    if (const auto a = activeFighter()) board_ = leaderboardFor(a->level);
    startUnawaited(detectCountryCode());
    startUnawaited(loadData());
  }

  void dispose() override {
    // A timer id of 0 means that no delayed start of the rise is pending.
    if (riseTimer_) UiRoot::of(context()).timers().cancel(riseTimer_);
    rise_->dispose();
  }

  WidgetPtr build(BuildContext& context) override {
    const QSizeF screen = WindowMetrics::of(context).size;
    // Kept for the scroll in loadData, which runs after a frame and outside of build.
    screenHeight_ = screen.height();
    const QString caption = board_ == "Training" ? QStringLiteral("LEVEL < 50. RANKED BY XP.")
                            : board_ == "Gladiator"
                                ? QStringLiteral("LEVEL 50 - 99. RANKED BY POINTS.")
                            : board_ == "Champion" ? QStringLiteral("LEVEL 99. RANKED BY POINTS.")
                                                   : QStringLiteral("YOUR ALLIES AND RIVALS.");
    auto header = DecoratedBox::make(
        {.decoration = {.color = QColor(0, 0, 0, 31),
                        .boxShadow = {BoxShadow{.color = QColor(0, 0, 0, 51), .offset = {0, 2}}}},
         .child = SizedBox::make(
             {.height = 80,
              .child = Column(
                  {.mainAxisAlignment = MainAxisAlignment::Center,
                   .children = {leagueSelector(), SizedBox::make({.height = 8}),
                                Text::make({.text = caption,
                                            .style = socialPixel(7, QColor(0xFFDCC6B3))})}})})});
    WidgetPtr body =
        isLoading_ ? Center(kit::PixelLoadingIndicator::make({.color = kBoardGold, .fontSize = 12}))
                   : entriesList();
    // The 48 taken off below is the 24 of padding on both sides: a window 600 wide gives a panel
    // of 552, and from 748 upwards it stays at 700.
    return Padding::make(
        {.padding = EdgeInsets::all(24),
         .child = Center(kit::GrivvetPanel::make(
             {.title = QString::fromStdString(board_).toUpper() + QStringLiteral(" LEADERBOARD"),
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                               .children = {header, Expanded(body)}}),
              .width = std::min(700.0, screen.width() - 48),
              .height = std::min(700.0, screen.height() - 48)}))});
  }

 private:
  state::ProviderContainer& container() { return ref().container(); }
  std::optional<Fighter> activeFighter() {
    return container().read(gameProvider).state().activeFighter;
  }

  // The country is a decoration for the player's own row, so a failed lookup is swallowed and the
  // row goes without the detected flag. The state is kept alive across the wait, but it may be
  // unmounted by then, hence the check before setState.
  QCoro::Task<void> detectCountryCode() {
    auto alive = keepAlive();
    try {
      auto api = container().read(apiProvider);
      GRIVVET_AWAIT(const auto code =,
                    GeoService::detectCountryCode(api->http(), QUrl(api->config().geolocationUrl)));
      if (code && mounted()) setState([&] { detectedCountry_ = *code; });
    } catch (...) {
    }
  }

  // Only the newest load decides the rows shown.
  QCoro::Task<void> loadData() {
    auto alive = keepAlive();
    // Each load takes the next number and compares it after the wait. If Gladiator is load 2 and
    // Champion is tapped before it answers, Champion is load 3, and the late Gladiator rows are
    // dropped because 2 is no longer current.
    const int generation = ++loadGeneration_;
    setState([&] { isLoading_ = true; });
    auto api = container().read(apiProvider);
    const auto active = activeFighter();
    const std::optional<std::string> viewer =
        active ? std::optional<std::string>(active->id) : std::nullopt;
    // Copied because another button may change board_ during the wait; the rows must stay paired
    // with the board they were requested for.
    const std::string board = board_;
    try {
      std::vector<protocol::LeaderboardEntry> rows;
      // The friend list is asked for by fighter id, so without an active fighter even the Friends
      // board goes through the general leaderboard request.
      if (board != "Friends" || !viewer) {
        GRIVVET_AWAIT(rows =, api->client()->leaderboard.getLeaderboard(board, viewer));
      } else {
        GRIVVET_AWAIT(const auto friends =, api->client()->social.getFriends(*viewer));
        // The fighter is read again after the wait, so the player's own row uses the current
        // level, score and history rather than those from when the load began.
        rows = friendsBoard(friends, activeFighter());
      }
      renumber(rows);
      if (!mounted() || generation != loadGeneration_) co_return;
      setState([&] {
        shown_ = std::make_shared<const ShownBoard>(ShownBoard{board, std::move(rows)});
        isLoading_ = false;
      });
      const auto shown = shown_;
      const auto rise = riseIndices(shown->entries, viewer.value_or(""), board);
      if (rise) {
        startRise(rise->first, rise->second);
        co_return;
      }
      // An earlier rise may still be in progress; its indices belong to the replaced rows and
      // would hide a row of this board.
      if (riseFrom_) setState([&] { riseFrom_ = riseTo_ = std::nullopt; });
      if (!viewer) co_return;
      for (std::size_t b = 0; b < shown->entries.size(); ++b) {
        if (shown->entries[b].fighterId != *viewer) continue;
        std::weak_ptr<State> weak = keepAlive();
        // The new list has to be laid out before its scroll extent is known, so the scroll waits
        // for the end of the frame. The weak pointer lets the page go away in the meantime.
        UiRoot::of(context()).addPostFrameCallback([weak, b] {
          auto self = std::static_pointer_cast<LeaderboardState>(weak.lock());
          if (!self || !self->mounted() || !self->scroll_.hasClients()) return;
          // The offset here is worked out from the window height, not from the viewport. At a
          // height of 720 the target for index 10 is ten strides minus 206, since (720 - 200) / 2
          // - 54 = 206; a negative result is clamped to the top.
          const double target =
              std::clamp(kLeaderboardRowStride * double(b) - ((self->screenHeight_ - 200) / 2 - 54),
                         0.0, self->scroll_.maxScrollExtent());
          self->scroll_.animateTo(target, 0.8, Curves::easeOutQuart);
        });
        break;
      }
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("Failed to load leaderboard: ") + QString::fromUtf8(e.what()),
                   describeError(e));
      // A failed load that is no longer the newest must not end the loading indicator of the one
      // that replaced it.
      if (mounted() && generation == loadGeneration_) setState([&] { isLoading_ = false; });
    }
  }

  // Shows the row at its old place first, then lets the climb and the scroll start together after
  // a pause.
  void startRise(int from, int to) {
    setState([&] {
      riseFrom_ = from;
      riseTo_ = to;
    });
    // Reset before the next frame, as the controller may still stand at the end of an earlier rise
    // and would draw the row at its destination.
    rise_->setValue(0);
    std::weak_ptr<State> weak = keepAlive();
    UiRoot::of(context()).addPostFrameCallback([weak, from, to] {
      auto self = std::static_pointer_cast<LeaderboardState>(weak.lock());
      if (!self || !self->mounted() || !self->scroll_.hasClients()) return;
      // Jumps without animation, so that the old position is in view before anything moves. It
      // waits for the frame because the extents must be those of the new rows.
      self->scroll_.jumpTo(
          centeredOffset(from, self->scroll_.viewportDimension(), self->scroll_.maxScrollExtent()));
      self->riseTimer_ = UiRoot::of(self->context()).timers().start(milliseconds(350), [weak, to] {
        auto s = std::static_pointer_cast<LeaderboardState>(weak.lock());
        if (!s || !s->mounted()) return;
        // The timer has fired, so dispose has nothing left to cancel.
        s->riseTimer_ = 0;
        if (!s->scroll_.hasClients()) return;
        // The scroll uses the same length and curve as the climb (0.9, easeInOutCubic), which
        // keeps the climbing row in view. The two must be changed together, along with the curve
        // in risingRow.
        s->rise_->forward(0);
        s->scroll_.animateTo(
            centeredOffset(to, s->scroll_.viewportDimension(), s->scroll_.maxScrollExtent()), 0.9,
            Curves::easeInOutCubic);
      });
    });
  }

  WidgetPtr leagueSelector() {
    struct Board {
      const char* name;
      int cell;
    };
    static constexpr Board kBoards[] = {
        {"Training", 2}, {"Gladiator", 13}, {"Champion", 1}, {"Friends", 11}};
    WidgetList buttons;
    // The button callbacks capture the state by a bare pointer and copy the name, since the loop's
    // values are gone by the time of a tap.
    auto* self = this;
    const QColor dim = dimmedBrown();
    for (const Board& b : kBoards) {
      const bool selected = board_ == b.name;
      WidgetPtr icon = boardIcon(b.cell, 40, selected ? std::nullopt : std::optional<QColor>(dim));
      if (icon) icon = overflowing(icon, 40, 20);
      const std::string name = b.name;
      buttons.push_back(kit::GrivvButton::make(
          {.label = QString::fromLatin1(b.name).toUpper(),
           .onPressed =
               [self, name] {
                 playBoardClick(self->container());
                 // The board changes before the load starts, because loadData takes its copy of
                 // board_ at the start.
                 self->setState([self, name] { self->board_ = name; });
                 startUnawaited(self->loadData());
               },
           .icon = icon,
           .faceColor = selected ? QColor(0xFF3F6340) : QColor(0xFF3E2723),
           .rimColor = selected ? QColor(0xFF538D56) : QColor(0xFF5D4037),
           .textColor = selected ? QColor(0xFFDCEDC8) : dim,
           .height = 40,
           .width = 140,
           .fontSize = 8,
           .key = Key(QStringLiteral("board_") + QString::fromLatin1(b.name))}));
    }
    return ScrollView::make({.axis = Axis::Horizontal,
                             .child = Row({.mainAxisAlignment = MainAxisAlignment::Center,
                                           .mainAxisSize = MainAxisSize::Min,
                                           .spacing = 8,
                                           .children = std::move(buttons)})});
  }

  WidgetPtr entriesList() {
    if (shown_->entries.empty())
      return Center(
          Text::make({.text = QStringLiteral("NO DATA FOUND"), .style = socialPixel(12)}));
    const auto active = activeFighter();
    const std::string me = active ? active->id : std::string();
    // The rows are the ones this list was built for: a scroll tick may rebuild the list's items
    // once more after the next board's rows replaced these, before the list itself is rebuilt.
    auto shown = shown_;
    auto list =
        LazyList::make({.itemCount = int(shown->entries.size()),
                        .itemExtent = kLeaderboardRowStride,
                        .itemBuilder = [this, me, shown](BuildContext&, int i) -> WidgetPtr {
                          if (i < 0 || std::size_t(i) >= shown->entries.size())
                            return SizedBox::shrink();
                          const auto& e = shown->entries[std::size_t(i)];
                          WidgetPtr row = entryRow(shown->board, e, e.fighterId == me, e.rank);
                          // riseTo_ is an index into the current rows, so a list built for earlier
                          // rows must not apply it. The row is made transparent rather than left
                          // out, which keeps its slot in the list free for the climbing row to
                          // land in.
                          if (shown == shown_ && riseTo_ && *riseTo_ == i)
                            row = Opacity::make({.opacity = 0, .child = row});
                          return row;
                        },
                        .controller = &scroll_,
                        .padding = EdgeInsets::symmetric(16, 8)});
    WidgetList layers = {list};
    if (riseFrom_ && riseTo_ && *riseTo_ < int(shown->entries.size())) {
      // Only the rising row follows the rise and the scroll; the list keeps its rows.
      auto* self = this;
      // The outer builder follows the animation and the inner one the scroll position, so the
      // layer moves with either. It ignores the pointer, leaving taps and drags to the list
      // beneath.
      layers.push_back(Positioned::fill(
          IgnorePointer::make(AnimatedBuilder(*rise_, [self](BuildContext&) -> WidgetPtr {
            return AnimatedBuilder(self->scroll_,
                                   [self](BuildContext&) { return self->risingRow(); });
          }))));
    }
    return Clip::rect(Stack::make({.children = std::move(layers)}));
  }

  // Draws the player's row in viewport coordinates: the place in the list, interpolated between
  // the two indices, minus the scroll offset. The indices are checked again because this runs on
  // animation and scroll ticks, where the state may have changed since the list was built.
  WidgetPtr risingRow() {
    const auto& entries = shown_->entries;
    if (!riseFrom_ || !riseTo_ || *riseTo_ >= int(entries.size())) return SizedBox::shrink();
    const double t = Curves::easeInOutCubic.transform(rise_->value());
    const auto& e = entries[std::size_t(*riseTo_)];
    // The 8 here and the 16 on the sides repeat the list's padding; if they differed, the row
    // would jump when the list's own row takes over.
    const double y0 = kLeaderboardRowStride * *riseFrom_ + 8;
    const double y1 = kLeaderboardRowStride * *riseTo_ + 8;
    const double offset = scroll_.hasClients() ? scroll_.offset() : 0;
    // Swells in the middle of the climb and is back to normal at both ends: 1 at t = 0, 1.05 at t
    // = 0.5 and 1 at t = 1.
    const double scale = 1 + 0.05 * (1 - std::abs(2 * t - 1));
    return Stack::make(
        {.children = {Positioned::make(
             {.left = 16,
              .top = y0 + (y1 - y0) * t - offset,
              .right = 16,
              .height = kLeaderboardRowStride,
              .child = Transform::scale(
                  scale, entryRow(shown_->board, e, true, risingRank(*riseFrom_, e.rank, t)))})}});
  }

  // Builds one row for both the list and the climbing layer. The rank is passed apart from the
  // entry because during a rise the number shown differs from e.rank; medal and colours follow the
  // number shown.
  WidgetPtr entryRow(const std::string& board, const protocol::LeaderboardEntry& e, bool highlight,
                     std::int64_t rank) {
    const bool points = rankedByPoints(board, e);
    const QColor rankColor = rank <= 3 ? medal(rank) : QColor(Qt::white);
    WidgetList rankColumn;
    if (rank <= 3) {
      if (auto m = boardIcon(1, 24, medal(rank), BlendMode::Modulate)) rankColumn.push_back(m);
      rankColumn.push_back(Text::make(
          {.text = QStringLiteral("#%1").arg(rank), .style = socialPixel(7, rankColor)}));
    } else {
      rankColumn.push_back(Text::make(
          {.text = QStringLiteral("#%1").arg(rank), .style = socialPixel(10, QColor(0xFF41291C))}));
    }
    rankColumn.push_back(kit::RankChangeArrow(
        e.rankDirection ? std::optional<int>(int(*e.rankDirection)) : std::nullopt));
    const auto speciesName = nameOf(ClientConverters::toShared(e.species));
    const QString species = QString::fromUtf8(speciesName.data(), qsizetype(speciesName.size()));
    std::optional<QString> country;
    // The entry's own country wins; the detected one fills in for the player's row alone, as it
    // says nothing about other fighters.
    if (e.countryCode)
      country = QString::fromStdString(*e.countryCode);
    else if (highlight && detectedCountry_)
      country = *detectedCountry_;
    WidgetList nameLine;
    if (country) {
      nameLine.push_back(kit::PixelFlag(*country, 16));
      nameLine.push_back(SizedBox::make({.width = 6}));
    }
    nameLine.push_back(
        Flexible::make({.child = Text::make({.text = QString::fromStdString(e.name),
                                             .style = socialPixel(10, QColor(0xFF41291C)),
                                             .maxLines = 1,
                                             .overflow = TextOverflow::Ellipsis})}));
    if (highlight)
      nameLine.push_back(Padding::make(
          {.padding = EdgeInsets::only(6, 0, 0, 0),
           .child = ColoredBox(QColor(0xFF2E7D32),
                               Padding::make({.padding = EdgeInsets::symmetric(4, 2),
                                              .child = Text::make({.text = QStringLiteral("YOU"),
                                                                   .style = socialPixel(6)})}))}));
    WidgetList secondLine = {Text::make({.text = QStringLiteral("LVL %1").arg(e.level),
                                         .style = socialPixel(7, QColor(0xFF41291C))})};
    if (points) {
      secondLine.push_back(Spacer());
      secondLine.push_back(Text::make({.text = QStringLiteral("%1 OVR").arg(e.score),
                                       .style = socialPixel(7, QColor(0xFF41291C))}));
    }
    WidgetList scoreRow;
    // Rows ranked by points and rows ranked by level take their icon from different sheets. The
    // lambda is called on the spot and gives null if its sheet is absent, in which case the value
    // stands alone.
    if (auto icon = points ? boardIcon(1, 20) : []() -> WidgetPtr {
          const auto sheets = AppAssetLoader::spriteSheets();
          if (!sheets || !sheets->contains(QStringLiteral("stats_icons"))) return nullptr;
          return kit::SpriteIcon(sheets->value(QStringLiteral("stats_icons")), 12, 20);
        }()) {
      scoreRow.push_back(icon);
      scoreRow.push_back(SizedBox::make({.width = 6}));
    }
    scoreRow.push_back(Text::make(
        {.text = points ? QString::number(e.score) : QStringLiteral("LVL %1").arg(e.level),
         .style =
             socialPixel(9, rankColor)
                 .merge({.shadows = std::vector<TextShadow>{{Qt::black, QPointF(1, 1), 0}}})}));
    auto scoreBox = kit::PixelFrame::make(
        {.decoration = {.color = highlight ? QColor(0xFF1B5E20) : QColor(0xFF4E342E),
                        .border = {2, 6, highlight ? QColor(0xFF2E7D32) : QColor(0xFF3E2723), 3}},
         .padding = EdgeInsets::symmetric(6, 6),
         .width = 120,
         .alignment = Alignment::center(),
         .child = Row({.mainAxisAlignment = MainAxisAlignment::Center,
                       .mainAxisSize = MainAxisSize::Min,
                       .children = std::move(scoreRow)})});
    auto row =
        Row({.children = {
                 SizedBox::make({.width = 40,
                                 .child = Column({.mainAxisAlignment = MainAxisAlignment::Center,
                                                  .children = std::move(rankColumn)})}),
                 SizedBox::make({.width = 6}),
                 kit::FighterPortrait::make(
                     {.species = species.toLower(), .facingRight = true, .size = 64}),
                 SizedBox::make({.width = 10}),
                 Expanded(Column({.mainAxisAlignment = MainAxisAlignment::Center,
                                  .crossAxisAlignment = CrossAxisAlignment::Stretch,
                                  .children = {Row({.children = std::move(nameLine)}),
                                               SizedBox::make({.height = 6}),
                                               Row({.children = std::move(secondLine)})}})),
                 SizedBox::make({.width = 10}),
                 scoreBox,
             }});
    auto card = rowCard(row, EdgeInsets::symmetric(14, 8));
    WidgetPtr body = SizedBox::make({.height = 100, .child = card});
    // The key names the fighter, so the growth belongs to that fighter's row and not to a position
    // in the list.
    if (highlight)
      body = std::make_shared<GrowOnce>(
          body, Key(QStringLiteral("anim_") + QString::fromStdString(e.fighterId)));
    auto* self = this;
    // A copy, because e refers into rows that the next load may release while the tap handler
    // still exists.
    const protocol::LeaderboardEntry entry = e;
    return Padding::make(
        {.padding = EdgeInsets::only(0, 0, 0, 8),
         .child = GestureDetector::make({.onTap =
                                             [self, entry] {
                                               playBoardClick(self->container());
                                               self->showFighterDetail(entry);
                                             },
                                         .behavior = HitTestBehavior::Opaque,
                                         .child = body,
                                         .key = Key(QStringLiteral("board_row_%1").arg(e.rank))})});
  }

  void showFighterDetail(const protocol::LeaderboardEntry& e) {
    // The flag stays set from the tap until the detail route completes, so a second tap in between
    // does not push a second detail view.
    if (isOpeningDetail_) return;
    isOpeningDetail_ = true;
    if (!mounted()) {
      isOpeningDetail_ = false;
      return;
    }
    // The row's fighter as far as the row knows it, until the full one arrives.
    auto target = std::make_shared<Fighter>(Fighter::Init{
        .id = e.fighterId,
        .name = e.name,
        .species = ClientConverters::toShared(e.species),
        .baseStats = {.health = 100, .attack = 10, .defense = 5, .speed = 10, .energy = 100},
        .level = e.level,
        .score = e.score,
        .league = e.league,
        .countryCode = e.countryCode});
    const Fighter placeholder = *target;
    auto client = container().read(apiProvider)->client();
    const std::string id = e.fighterId;
    // The lambda is no coroutine itself; it passes copies to a static one, whose frame owns them.
    // The load can thus outlive both the lambda and this page.
    std::function<QCoro::Task<std::optional<Fighter>>()> loader = [client, id, target] {
      return fetchFullFighter(client, id, target);
    };
    const auto active = activeFighter();
    auto* nav = &Navigator::of(context());
    std::function<void()> onFight;
    // Without an active fighter, or on the player's own row, onFight stays empty and no fight is
    // offered through it.
    if (active && active->id != e.fighterId) {
      Route* board = routeOf(context());
      onFight = [nav, board, target] {
        // The detail view goes first, then the board with the chosen opponent.
        nav->pop();
        // The board may have left the navigator in the meantime. If it is on top it is popped with
        // the opponent as its result; if another page covers it, a pop would close that page
        // instead, so the board is removed by route with the same result.
        if (!board || !board->isActive()) return;
        if (board->isCurrent())
          nav->pop(std::any(Fighter(*target)));
        else
          nav->removeRoute(*board, std::any(Fighter(*target)));
      };
    }
    auto route = PageRoute::make({.builder =
                                      [placeholder, onFight, loader](BuildContext& inner) {
                                        auto* ctx = &inner;
                                        return fighterDetailView(
                                            {.fighter = placeholder,
                                             .onClose = [ctx] { Navigator::of(*ctx).pop(); },
                                             .fromLeft = true,
                                             .skipAnimation = true,
                                             .onFight = onFight,
                                             .loadFullFighter = loader});
                                      },
                                  .opaque = false,
                                  .transition = PageTransition::SlideFromLeft,
                                  .curve = Curves::easeOutCubic,
                                  .fadeWhileSliding = true,
                                  .name = "leaderboard_detail"});
    std::weak_ptr<State> weak = keepAlive();
    // Runs however the detail route ends, by closing or by a fight, and reopens the rows for taps
    // if the page still exists.
    nav->push(route).then([weak](const std::any&) {
      if (auto self = std::static_pointer_cast<LeaderboardState>(weak.lock()))
        self->isOpeningDetail_ = false;
    });
  }

  // Fills target before returning, so the fight button and the detail view get the same record.
  // When there is no record or the request throws, it returns nothing and target keeps the row's
  // data.
  static QCoro::Task<std::optional<Fighter>> fetchFullFighter(
      std::shared_ptr<protocol::Client> client, std::string id, std::shared_ptr<Fighter> target) {
    try {
      GRIVVET_AWAIT(const auto record =, client->fighter.getFighter(id));
      if (!record) co_return std::nullopt;
      Fighter full = ClientConverters::toShared(*record);
      *target = full;
      co_return full;
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("Failed to load full fighter ") + QString::fromStdString(id) +
                       QStringLiteral(": ") + QString::fromUtf8(e.what()),
                   describeError(e));
      co_return std::nullopt;
    }
  }

  // The rows of one load with the board they were loaded for, replaced whole by the next load.
  struct ShownBoard {
    std::string board;
    std::vector<protocol::LeaderboardEntry> entries;
  };

  std::string board_ = "Training";
  // Starts as an empty board and is replaced by new objects, not by null, so the list code
  // dereferences it without a check. Builders that hold the old pointer keep their rows alive.
  std::shared_ptr<const ShownBoard> shown_ = std::make_shared<const ShownBoard>();
  bool isLoading_ = true;
  bool isOpeningDetail_ = false;
  // Indices into shown_->entries, set and cleared as a pair; both are empty when no rise is in
  // progress.
  std::optional<int> riseFrom_, riseTo_;
  std::optional<QString> detectedCountry_;
  ScrollController scroll_;
  std::unique_ptr<AnimationController> rise_;
  WallTimers::TimerId riseTimer_ = 0;
  int loadGeneration_ = 0;
  double screenHeight_ = 720;
};

std::shared_ptr<State> Leaderboard::createState() const {
  return std::make_shared<LeaderboardState>();
}

}  // namespace

WidgetPtr leaderboardScreen() {
  return std::make_shared<Leaderboard>();
}

}  // namespace grivvet::app
