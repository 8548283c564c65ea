/*
 * Sizes and places boxes for a widget tree, and draws and hit-tests the few boxes whose layout
 * alone does not settle that. Constraints go down: a performLayout reads constraints(), derives
 * the child's own from them and lays the child out. Sizes come back up: the parent reads the
 * child's size, sets its own, and only then gives the child an offset, since alignment needs both
 * sizes. The intrinsic methods answer size questions without laying anything out, so they must
 * repeat the layout's arithmetic to agree with it. Painting and hit testing reuse the sizes and
 * offsets the last layout stored.
 */
#include "grivvet/ui/render_layout.h"

#include <QPainter>

#include <cmath>

namespace grivvet::ui {

namespace {

double mainOf(Axis a, QSizeF s) {
  return a == Axis::Horizontal ? s.width() : s.height();
}
double crossOf(Axis a, QSizeF s) {
  return a == Axis::Horizontal ? s.height() : s.width();
}

}  // namespace

// ----- constrained box --------------------------------------------------------------------------

void RenderConstrainedBox::performLayout() {
  // The box's own limits are first fitted to the parent's, so the child sees one combined set and
  // this box simply takes the child's size. Without a child it takes the smallest size the
  // combined limits allow.
  const BoxConstraints c = additional.enforce(constraints());
  if (RenderBox* ch = child()) {
    ch->layout(c);
    ch->setOffset({});
    setSize(ch->size());
  } else {
    QSizeF s = c.constrain({0, 0});
    // An expanding box under an unbounded parent takes the parent's minimum there.
    if (!std::isfinite(s.width())) s.setWidth(constraints().minWidth);
    if (!std::isfinite(s.height())) s.setHeight(constraints().minHeight);
    setSizeUnconstrained(s);
  }
}

double RenderConstrainedBox::minIntrinsicWidth(double h) const {
  // A tight width settles the answer without asking the child: with minimum and maximum both 120
  // the result is 120 whatever the content. Otherwise the base class's answer is brought within
  // the limits. The other three intrinsic methods follow the same pattern.
  if (additional.hasTightWidth()) return additional.minWidth;
  return additional.constrainWidth(RenderBox::minIntrinsicWidth(h));
}
double RenderConstrainedBox::maxIntrinsicWidth(double h) const {
  if (additional.hasTightWidth()) return additional.minWidth;
  return additional.constrainWidth(RenderBox::maxIntrinsicWidth(h));
}
double RenderConstrainedBox::minIntrinsicHeight(double w) const {
  if (additional.hasTightHeight()) return additional.minHeight;
  return additional.constrainHeight(RenderBox::minIntrinsicHeight(w));
}
double RenderConstrainedBox::maxIntrinsicHeight(double w) const {
  if (additional.hasTightHeight()) return additional.minHeight;
  return additional.constrainHeight(RenderBox::maxIntrinsicHeight(w));
}

// ----- padding ----------------------------------------------------------------------------------

void RenderPadding::performLayout() {
  const BoxConstraints& c = constraints();
  if (RenderBox* ch = child()) {
    // The child is measured inside the space left after the padding, and the padding is added back
    // to its size below. With 10 on each side, a child that comes out 80 wide makes this box 100
    // wide.
    ch->layout(c.deflate(padding));
    ch->setOffset({padding.left, padding.top});
    setSize({ch->size().width() + padding.horizontal(), ch->size().height() + padding.vertical()});
  } else {
    setSize({padding.horizontal(), padding.vertical()});
  }
}

double RenderPadding::minIntrinsicWidth(double h) const {
  // The padding on the other axis is taken off before the child is asked, as it will be in layout:
  // for h = 30 and 5 above and below, the child answers for 20. The floor at 0 keeps a small h
  // from turning into a negative extent; an infinite h stays infinite.
  return padding.horizontal() +
         (child() ? child()->minIntrinsicWidth(std::max(0.0, h - padding.vertical())) : 0);
}
double RenderPadding::maxIntrinsicWidth(double h) const {
  return padding.horizontal() +
         (child() ? child()->maxIntrinsicWidth(std::max(0.0, h - padding.vertical())) : 0);
}
double RenderPadding::minIntrinsicHeight(double w) const {
  return padding.vertical() +
         (child() ? child()->minIntrinsicHeight(std::max(0.0, w - padding.horizontal())) : 0);
}
double RenderPadding::maxIntrinsicHeight(double w) const {
  return padding.vertical() +
         (child() ? child()->maxIntrinsicHeight(std::max(0.0, w - padding.horizontal())) : 0);
}

// ----- align ------------------------------------------------------------------------------------

void RenderAlign::performLayout() {
  const BoxConstraints& c = constraints();
  // A factor below 0 means that none is set. An axis shrinks to the child when it has a factor, or
  // when it is unbounded and there is no finite space to fill.
  const bool shrinkW = widthFactor >= 0 || !c.hasBoundedWidth();
  const bool shrinkH = heightFactor >= 0 || !c.hasBoundedHeight();
  if (RenderBox* ch = child()) {
    ch->layout(c.loosen());
    const QSizeF cs = ch->size();
    // A child 40 wide with widthFactor 1.5 asks for 60; a shrinking axis without a factor asks for
    // the child's own extent. An axis that does not shrink asks for infinity and relies on setSize
    // to bring that to the incoming maximum.
    setSize({shrinkW ? cs.width() * (widthFactor >= 0 ? widthFactor : 1) : kInfinity,
             shrinkH ? cs.height() * (heightFactor >= 0 ? heightFactor : 1) : kInfinity});
    // Must follow setSize: the offset is worked out from the final size(), not from the requested
    // one, which may be infinite.
    ch->setOffset(alignment.inscribe(size(), cs));
  } else {
    setSize({shrinkW ? 0 : kInfinity, shrinkH ? 0 : kInfinity});
  }
}

void RenderFractionallySized::performLayout() {
  const BoxConstraints& c = constraints();
  BoxConstraints cc = c;
  // The child is forced to an exact fraction of the available extent: maximum 200 and factor 0.5
  // give 100, and a factor above 1 asks for more than the parent offers. On an axis that is
  // unbounded or has a negative factor the parent's limits pass through unchanged.
  if (widthFactor >= 0 && c.hasBoundedWidth()) cc.minWidth = cc.maxWidth = c.maxWidth * widthFactor;
  if (heightFactor >= 0 && c.hasBoundedHeight())
    cc.minHeight = cc.maxHeight = c.maxHeight * heightFactor;
  if (RenderBox* ch = child()) {
    ch->layout(cc);
    setSize(ch->size());
    ch->setOffset(alignment.inscribe(size(), ch->size()));
  } else {
    setSize(cc.smallest());
  }
}

// ----- flex -------------------------------------------------------------------------------------

void RenderFlex::performLayout() {
  // Works in three steps: lay out the children without flex, share what is left of the main axis
  // among the flexible ones, then position them all in list order. The order matters because the
  // share is unknown until the fixed children have been measured.
  const BoxConstraints& c = constraints();
  const bool horizontal = direction == Axis::Horizontal;
  const double maxMain = horizontal ? c.maxWidth : c.maxHeight;
  const double maxCross = horizontal ? c.maxHeight : c.maxWidth;
  // With an unbounded main axis there is no leftover to divide, so flex is ignored and each child
  // is measured at its own extent.
  const bool canFlex = maxMain < kInfinity;
  const auto& kids = children();
  const double totalSpacing = kids.empty() ? 0 : spacing * double(kids.size() - 1);

  // Turns main and cross limits into width and height limits for the current direction. Stretch
  // makes the cross axis tight, but only when it is bounded, since a child cannot be stretched to
  // infinity.
  auto makeConstraints = [&](double minMain, double maxMainC) {
    double minCross = 0;
    double maxC = maxCross;
    if (crossAxisAlignment == CrossAxisAlignment::Stretch && maxCross < kInfinity)
      minCross = maxCross;
    return horizontal ? BoxConstraints{minMain, maxMainC, minCross, maxC}
                      : BoxConstraints{minCross, maxC, minMain, maxMainC};
  };

  int totalFlex = 0;
  double allocated = 0, crossSize = 0;
  for (RenderBox* ch : kids) {
    const int flex = canFlex ? ch->parentData.flex : 0;
    if (flex > 0) {
      totalFlex += flex;
      continue;
    }
    // A fixed child gets no limit along the main axis, so it may be longer than the box; the
    // clamps to 0 further down absorb that overflow.
    ch->layout(makeConstraints(0, kInfinity));
    allocated += mainOf(direction, ch->size());
    crossSize = std::max(crossSize, crossOf(direction, ch->size()));
  }
  if (totalFlex > 0) {
    // Example: maxMain 300, one fixed child of 100, two flexible ones with flex 1 and 2, spacing
    // 10. Spacing takes 20, free is 180, perFlex is 60 and the extents are 60 and 120. If the
    // fixed children already fill the axis, free is 0 and the flexible ones get nothing.
    const double free = std::max(0.0, maxMain - allocated - totalSpacing);
    const double perFlex = free / totalFlex;
    for (RenderBox* ch : kids) {
      const int flex = ch->parentData.flex;
      if (flex <= 0) continue;
      const double extent = perFlex * flex;
      // A tight child must fill its share; any other may take less, and what it leaves over goes
      // to the main axis alignment through `remaining` rather than to the other flexible children.
      ch->layout(makeConstraints(ch->parentData.fit == FlexFit::Tight ? extent : 0, extent));
      allocated += mainOf(direction, ch->size());
      crossSize = std::max(crossSize, crossOf(direction, ch->size()));
    }
  }
  const double ideal =
      (canFlex && mainAxisSize == MainAxisSize::Max) ? maxMain : allocated + totalSpacing;
  if (horizontal) {
    setSize({ideal, crossSize});
  } else {
    setSize({crossSize, ideal});
  }
  // Read back from size() because the stored size can differ from the requested one, for instance
  // when the parent's minimum is larger than the content.
  const double actualMain = mainOf(direction, size());
  const double actualCross = crossOf(direction, size());
  // Never negative, so children that overflow start at the leading edge and run past the end
  // instead of being shifted backwards or overlapped.
  const double remaining = std::max(0.0, actualMain - allocated - totalSpacing);
  const double n = double(kids.size());
  double leading = 0, between = 0;
  // With three children and 60 remaining, SpaceBetween puts 30 between them and none at the ends,
  // SpaceAround 20 between and 10 at each end, SpaceEvenly 15 everywhere. A lone child under
  // SpaceBetween stays at the start, which also avoids dividing by 0. These gaps come on top of
  // `spacing`.
  switch (mainAxisAlignment) {
    case MainAxisAlignment::Start:
      break;
    case MainAxisAlignment::End:
      leading = remaining;
      break;
    case MainAxisAlignment::Center:
      leading = remaining / 2;
      break;
    case MainAxisAlignment::SpaceBetween:
      between = n > 1 ? remaining / (n - 1) : 0;
      break;
    case MainAxisAlignment::SpaceAround:
      between = n > 0 ? remaining / n : 0;
      leading = between / 2;
      break;
    case MainAxisAlignment::SpaceEvenly:
      between = n > 0 ? remaining / (n + 1) : 0;
      leading = between;
      break;
  }
  double pos = leading;
  for (RenderBox* ch : kids) {
    const double cc = crossOf(direction, ch->size());
    double crossPos = 0;
    switch (crossAxisAlignment) {
      case CrossAxisAlignment::Start:
      case CrossAxisAlignment::Stretch:
        crossPos = 0;
        break;
      case CrossAxisAlignment::End:
        crossPos = actualCross - cc;
        break;
      case CrossAxisAlignment::Center:
        crossPos = (actualCross - cc) / 2;
        break;
    }
    ch->setOffset(horizontal ? QPointF(pos, crossPos) : QPointF(crossPos, pos));
    pos += mainOf(direction, ch->size()) + between + spacing;
  }
}

// Here `axis` is the one being measured and `extent` is the space on the other one. All four
// public intrinsic methods come through here, so a row and a column share the same code.
double RenderFlex::intrinsic(Axis axis, double extent, bool max) const {
  const auto& kids = children();
  const double totalSpacing = kids.empty() ? 0 : spacing * double(kids.size() - 1);
  auto childMain = [&](RenderBox* ch, double crossExtent) {
    if (axis == Axis::Horizontal)
      return max ? ch->maxIntrinsicWidth(crossExtent) : ch->minIntrinsicWidth(crossExtent);
    return max ? ch->maxIntrinsicHeight(crossExtent) : ch->minIntrinsicHeight(crossExtent);
  };
  if (axis == direction) {
    // Along the main axis: children end to end.
    double sum = totalSpacing;
    // Flex factors play no part along the main axis: each child counts with its own intrinsic
    // extent.
    for (RenderBox* ch : kids) sum += childMain(ch, extent);
    return sum;
  }
  // Across: the tallest child, flexible children getting their share of `extent`.
  int totalFlex = 0;
  double fixed = totalSpacing;
  for (RenderBox* ch : kids) {
    if (ch->parentData.flex > 0) {
      totalFlex += ch->parentData.flex;
    } else {
      // Fixed children are assumed to take their largest natural extent, as layout gives them no
      // main axis limit either.
      fixed += direction == Axis::Horizontal ? ch->maxIntrinsicWidth(kInfinity)
                                             : ch->maxIntrinsicHeight(kInfinity);
    }
  }
  // For a row with extent 300, a fixed child of 100 and two children of flex 1 without spacing,
  // each flexible child is asked for its height at width 100. With an unlimited extent the share
  // is infinite; it is multiplied only where flex is above 0, because infinity times 0 is not a
  // number.
  const double perFlex =
      totalFlex > 0 && extent < kInfinity ? std::max(0.0, extent - fixed) / totalFlex : kInfinity;
  double best = 0;
  for (RenderBox* ch : kids) {
    double mainExtent = ch->parentData.flex > 0
                            ? perFlex * ch->parentData.flex
                            : (direction == Axis::Horizontal ? ch->maxIntrinsicWidth(kInfinity)
                                                             : ch->maxIntrinsicHeight(kInfinity));
    best = std::max(best, childMain(ch, mainExtent));
  }
  return best;
}

double RenderFlex::minIntrinsicWidth(double h) const {
  return intrinsic(Axis::Horizontal, h, false);
}
double RenderFlex::maxIntrinsicWidth(double h) const {
  return intrinsic(Axis::Horizontal, h, true);
}
double RenderFlex::minIntrinsicHeight(double w) const {
  return intrinsic(Axis::Vertical, w, false);
}
double RenderFlex::maxIntrinsicHeight(double w) const {
  return intrinsic(Axis::Vertical, w, true);
}

// ----- stack ------------------------------------------------------------------------------------

void RenderStack::performLayout() {
  const BoxConstraints& c = constraints();
  // Children that are not positioned see loosened limits by default, exactly the largest size
  // under Expand, or the parent's limits untouched under Passthrough.
  BoxConstraints nonPositioned = c.loosen();
  if (fit == StackFit::Expand) nonPositioned = BoxConstraints::tight(c.biggest());
  if (fit == StackFit::Passthrough) nonPositioned = c;
  bool hasNonPositioned = false;
  // Starting from the parent's minimums means small children cannot make the stack smaller than
  // the parent requires.
  double w = c.minWidth, h = c.minHeight;
  for (RenderBox* ch : children()) {
    if (ch->parentData.isPositioned()) continue;
    hasNonPositioned = true;
    ch->layout(nonPositioned);
    w = std::max(w, ch->size().width());
    h = std::max(h, ch->size().height());
  }
  if (hasNonPositioned) {
    setSize({w, h});
  } else {
    // Positioned children do not influence the size, so a stack with no others has nothing to
    // measure and takes the largest size allowed.
    setSize(c.biggest());
  }
  const QSizeF s = size();
  // A second pass is needed because both alignment and the insets from the right and bottom edges
  // depend on the final size.
  for (RenderBox* ch : children()) {
    const ParentData& pd = ch->parentData;
    if (!pd.isPositioned()) {
      ch->setOffset(alignment.inscribe(s, ch->size()));
      continue;
    }
    BoxConstraints cc{0, kInfinity, 0, kInfinity};
    // Two opposite insets fix the extent and win over an explicit width: in a stack 200 wide, left
    // 10 and right 30 give 160. With neither, the axis stays unbounded and the child chooses. An
    // inset of 0 counts as set, since the test is for presence, not for value.
    if (pd.left && pd.right) {
      cc.minWidth = cc.maxWidth = std::max(0.0, s.width() - *pd.right - *pd.left);
    } else if (pd.width) {
      cc.minWidth = cc.maxWidth = *pd.width;
    }
    if (pd.top && pd.bottom) {
      cc.minHeight = cc.maxHeight = std::max(0.0, s.height() - *pd.bottom - *pd.top);
    } else if (pd.height) {
      cc.minHeight = cc.maxHeight = *pd.height;
    }
    ch->layout(cc);
    const QPointF aligned = alignment.inscribe(s, ch->size());
    // The left inset wins over the right one. With only right = 30 in a stack 200 wide, a child of
    // 50 lands at x = 120. With neither, the stack's alignment decides this axis alone.
    const double x = pd.left    ? *pd.left
                     : pd.right ? s.width() - *pd.right - ch->size().width()
                                : aligned.x();
    const double y = pd.top      ? *pd.top
                     : pd.bottom ? s.height() - *pd.bottom - ch->size().height()
                                 : aligned.y();
    ch->setOffset({x, y});
  }
}

namespace {
// Skips positioned children just as the sizing pass of the layout does. Without any other child
// the result is 0, although the layout itself would then take the largest size.
double maxOverNonPositioned(const RenderBox& b, const std::function<double(RenderBox*)>& f) {
  double m = 0;
  for (RenderBox* ch : b.children()) {
    if (!ch->parentData.isPositioned()) m = std::max(m, f(ch));
  }
  return m;
}
}  // namespace

double RenderStack::minIntrinsicWidth(double h) const {
  return maxOverNonPositioned(*this, [h](RenderBox* c) { return c->minIntrinsicWidth(h); });
}
double RenderStack::maxIntrinsicWidth(double h) const {
  return maxOverNonPositioned(*this, [h](RenderBox* c) { return c->maxIntrinsicWidth(h); });
}
double RenderStack::minIntrinsicHeight(double w) const {
  return maxOverNonPositioned(*this, [w](RenderBox* c) { return c->minIntrinsicHeight(w); });
}
double RenderStack::maxIntrinsicHeight(double w) const {
  return maxOverNonPositioned(*this, [w](RenderBox* c) { return c->maxIntrinsicHeight(w); });
}

void RenderIndexedStack::paint(PaintContext& context, QPointF offset) {
  // An index outside the list is allowed and shows nothing. The hit test applies the same check
  // and the same child offset, so only the child that is drawn can be hit.
  if (index >= 0 && index < int(children().size())) {
    RenderBox* c = children()[index];
    context.paintChild(*c, offset + c->offset());
  }
}

bool RenderIndexedStack::hitTestChildren(HitTestResult& result, QPointF position) {
  if (index < 0 || index >= int(children().size())) return false;
  RenderBox* c = children()[index];
  return result.addWithPaintOffset(c->offset(), position,
                                   [c](HitTestResult& r, QPointF p) { return c->hitTest(r, p); });
}

// ----- wrap -------------------------------------------------------------------------------------

void RenderWrap::performLayout() {
  const BoxConstraints& c = constraints();
  const double maxW = c.maxWidth;
  struct Run {
    std::vector<RenderBox*> kids;
    double width = 0, height = 0;
  };
  // Starting with one run keeps back() valid for the first child and keeps runs.size() - 1 from
  // wrapping around when there are no children.
  std::vector<Run> runs(1);
  for (RenderBox* ch : children()) {
    ch->layout({0, maxW, 0, kInfinity});
    const double cw = ch->size().width();
    Run& run = runs.back();
    // A run that is still empty takes its child whatever the width, so no empty run is left
    // behind. At maxW 100 and spacing 10, two children of 45 fit exactly; the small tolerance
    // stops floating point rounding from breaking such a run.
    if (!run.kids.empty() && run.width + spacing + cw > maxW + 1e-9) runs.emplace_back();
    // Fetched again because emplace_back may have moved the vector's storage, which would leave
    // `run` dangling, and because the child belongs to the new run if one was started.
    Run& r = runs.back();
    r.width += (r.kids.empty() ? 0 : spacing) + cw;
    r.height = std::max(r.height, ch->size().height());
    r.kids.push_back(ch);
  }
  double mainExtent = 0, crossExtent = 0;
  for (const Run& r : runs) {
    mainExtent = std::max(mainExtent, r.width);
    crossExtent += r.height;
  }
  crossExtent += runSpacing * double(runs.size() - 1);
  setSize({mainExtent, crossExtent});
  const double containerW = size().width();
  // Free height exists only when the final size is taller than the runs, for example because of
  // the parent's minimum height; runAlignment then distributes it.
  const double freeCross = std::max(0.0, size().height() - crossExtent);
  double runLeading = 0, runBetween = 0;
  switch (runAlignment) {
    case WrapAlignment::Start:
      break;
    case WrapAlignment::End:
      runLeading = freeCross;
      break;
    case WrapAlignment::Center:
      runLeading = freeCross / 2;
      break;
    case WrapAlignment::SpaceBetween:
      runBetween = runs.size() > 1 ? freeCross / double(runs.size() - 1) : 0;
      break;
  }
  double y = runLeading;
  for (const Run& r : runs) {
    // Each run is aligned on its own against the final width, so under End or Center a short last
    // run moves further than a full one.
    const double free = std::max(0.0, containerW - r.width);
    double x = 0, between = 0;
    switch (alignment) {
      case WrapAlignment::Start:
        break;
      case WrapAlignment::End:
        x = free;
        break;
      case WrapAlignment::Center:
        x = free / 2;
        break;
      case WrapAlignment::SpaceBetween:
        between = r.kids.size() > 1 ? free / double(r.kids.size() - 1) : 0;
        break;
    }
    for (RenderBox* ch : r.kids) {
      double dy = 0;
      if (crossAxisAlignment == CrossAxisAlignment::End) dy = r.height - ch->size().height();
      if (crossAxisAlignment == CrossAxisAlignment::Center)
        dy = (r.height - ch->size().height()) / 2;
      ch->setOffset({x, y + dy});
      x += ch->size().width() + spacing + between;
    }
    y += r.height + runSpacing + runBetween;
  }
}

// ----- grid -------------------------------------------------------------------------------------

QSizeF RenderGrid::cellSize(double width) const {
  const int n = std::max(1, crossAxisCount);
  // Width 320 with padding 10 on both sides, 3 columns and spacing 6 gives (320 - 20 - 12) / 3 =
  // 96; an aspect ratio of 1.5 then makes the cell 64 high. A ratio of 0 or less gives square
  // cells, and a column count below 1 is treated as 1.
  const double w = std::max(0.0, (width - padding.horizontal() - crossAxisSpacing * (n - 1)) / n);
  return {w, childAspectRatio > 0 ? w / childAspectRatio : w};
}

void RenderGrid::performLayout() {
  const BoxConstraints& c = constraints();
  // Columns divide a finite width, so an unbounded parent's minimum width is used in place of its
  // maximum.
  const double width = c.hasBoundedWidth() ? c.maxWidth : c.minWidth;
  const QSizeF cell = cellSize(width);
  const int n = std::max(1, crossAxisCount);
  const int count = int(children().size());
  // Rounds up: 7 children in 3 columns need 3 rows, and none need 0. Children fill row by row, so
  // index 4 goes to row 1, column 1.
  const int rows = (count + n - 1) / n;
  for (int i = 0; i < count; ++i) {
    RenderBox* ch = children()[i];
    ch->layout(BoxConstraints::tight(cell));
    const int row = i / n, col = i % n;
    ch->setOffset({padding.left + col * (cell.width() + crossAxisSpacing),
                   padding.top + row * (cell.height() + mainAxisSpacing)});
  }
  const double h =
      padding.vertical() + rows * cell.height() + std::max(0, rows - 1) * mainAxisSpacing;
  setSize({width, h});
}

// ----- aspect ratio -----------------------------------------------------------------------------

void RenderAspectRatio::performLayout() {
  const BoxConstraints& c = constraints();
  QSizeF s;
  // Tight limits leave no choice, so they win over the aspect ratio.
  if (c.isTight()) {
    s = c.smallest();
  } else {
    // The ratio is width over height. The size starts from the maximum width, or from the maximum
    // height if the width is unbounded, and each later correction recomputes the other side. Ratio
    // 2 within 300 by 100 starts at 300 by 150 and ends at 200 by 100.
    double w = c.maxWidth, h;
    if (w < kInfinity) {
      h = w / aspectRatio;
    } else {
      h = c.maxHeight;
      w = h * aspectRatio;
    }
    if (w > c.maxWidth) {
      w = c.maxWidth;
      h = w / aspectRatio;
    }
    if (h > c.maxHeight) {
      h = c.maxHeight;
      w = h * aspectRatio;
    }
    if (w < c.minWidth) {
      w = c.minWidth;
      h = w / aspectRatio;
    }
    if (h < c.minHeight) {
      h = c.minHeight;
      w = h * aspectRatio;
    }
    // A correction for a minimum can push the other side past its maximum; this final clamp then
    // keeps the limits and gives up the ratio.
    s = c.constrain({w, h});
  }
  setSize(s);
  if (RenderBox* ch = child()) {
    ch->layout(BoxConstraints::tight(size()));
    ch->setOffset({});
  }
}

// ----- fitted box -------------------------------------------------------------------------------

QSizeF applyBoxFit(BoxFit fit, QSizeF in, QSizeF out) {
  if (in.width() <= 0 || in.height() <= 0) return {1, 1};
  const double sx = out.width() / in.width(), sy = out.height() / in.height();
  switch (fit) {
    case BoxFit::Fill:
      return {sx, sy};
    case BoxFit::Contain: {
      const double s = std::min(sx, sy);
      return {s, s};
    }
    case BoxFit::Cover: {
      const double s = std::max(sx, sy);
      return {s, s};
    }
    case BoxFit::FitWidth:
      return {sx, sx};
    case BoxFit::FitHeight:
      return {sy, sy};
    case BoxFit::None:
      return {1, 1};
    case BoxFit::ScaleDown: {
      const double s = std::min(1.0, std::min(sx, sy));
      return {s, s};
    }
  }
  return {1, 1};
}

void RenderFittedBox::performLayout() {
  const BoxConstraints& c = constraints();
  RenderBox* ch = child();
  if (!ch) {
    setSize(c.smallest());
    return;
  }
  // The child is not given the parent's limits: it keeps the size it picks here and is fitted by
  // scaling. No offset is set on it, because childTransform() holds its whole placement.
  ch->layout(BoxConstraints{});
  const QSizeF cs = ch->size();
  // The early exit also protects the ratio below from a child with no width or height.
  if (c.isTight() || cs.width() <= 0 || cs.height() <= 0) {
    setSize(c.constrain(cs));
    return;
  }
  double w = cs.width(), h = cs.height();
  const double ar = w / h;
  // Shrinks or grows the box while keeping the child's proportions: a 400 by 200 child under a
  // maximum of 100 by 100 gives a box of 100 by 50.
  if (w > c.maxWidth) {
    w = c.maxWidth;
    h = w / ar;
  }
  if (h > c.maxHeight) {
    h = c.maxHeight;
    w = h * ar;
  }
  if (w < c.minWidth) {
    w = c.minWidth;
    h = w / ar;
  }
  if (h < c.minHeight) {
    h = c.minHeight;
    w = h * ar;
  }
  setSize({w, h});
}

QTransform RenderFittedBox::childTransform() const {
  RenderBox* ch = child();
  if (!ch) return {};
  const QSizeF scale = applyBoxFit(fit, ch->size(), size());
  const QSizeF scaled(ch->size().width() * scale.width(), ch->size().height() * scale.height());
  const QPointF o = alignment.inscribe(size(), scaled);
  QTransform t;
  // Qt applies the later call to a point first, so the child is scaled and then moved: with scale
  // 2 and offset 10, child x = 5 lands at 20.
  t.translate(o.x(), o.y());
  t.scale(scale.width(), scale.height());
  return t;
}

void RenderFittedBox::paint(PaintContext& context, QPointF offset) {
  RenderBox* ch = child();
  if (!ch || size().isEmpty()) return;
  QPainter& p = context.painter();
  p.save();
  p.translate(offset);
  // Set before the child's transform is added, so the rectangle is in this box's coordinates and
  // is not scaled with the child. Cover clips regardless of the flag because it overflows whenever
  // the proportions differ.
  if (clip || fit == BoxFit::Cover) p.setClipRect(QRectF(QPointF(), size()), Qt::IntersectClip);
  p.setTransform(childTransform(), true);
  context.paintChild(*ch, {});
  p.restore();
}

void RenderFittedBox::applyPaintTransform(const RenderBox&, QTransform& transform) const {
  // In Qt's order the left factor acts first, so the transform passed in applies before the
  // child's scaling and placement.
  transform = transform * childTransform();
}

bool RenderFittedBox::hitTestChildren(HitTestResult& result, QPointF position) {
  RenderBox* ch = child();
  if (!ch) return false;
  // Uses the same transform as painting, so hits land where the child was drawn.
  return result.addWithPaintTransform(
      childTransform(), position, [ch](HitTestResult& r, QPointF p) { return ch->hitTest(r, p); });
}

// ----- intrinsic height and layout builder ------------------------------------------------------

void RenderIntrinsicHeight::performLayout() {
  const BoxConstraints& c = constraints();
  RenderBox* ch = child();
  if (!ch) {
    setSize(c.smallest());
    return;
  }
  BoxConstraints cc = c;
  // Measures the child's height at the available width and imposes it before the real layout. A
  // row with Stretch thus gets a finite height to stretch to even under an unbounded parent. The
  // price is an extra walk of the child's intrinsic sizes, skipped when the height is already
  // tight.
  if (!cc.hasTightHeight()) cc = cc.tighten(-1, ch->maxIntrinsicHeight(cc.maxWidth));
  ch->layout(cc);
  ch->setOffset({});
  setSize(ch->size());
}

void RenderLayoutBuilder::performLayout() {
  // The callback must run before the base layout, so that whatever it changes in the child for
  // these constraints is laid out in the same pass.
  if (onLayout) onLayout(constraints());
  RenderBox::performLayout();
}

}  // namespace grivvet::ui
