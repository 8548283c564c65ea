/*
 * Paints small flags from filled bands, discs, polygons and 2 × 2 dots, picked by an upper-cased
 * code. The helpers at the top turn fractions of the box into shapes, and a table built on first
 * use maps each code to a function that stacks those shapes, later ones covering earlier ones.
 * PixelFlag wraps a code in a painter object, whose paint call goes to paintPixelFlag; that draws
 * the frame, clips to its inside, then runs the table entry or the grey fallback. The drawing
 * functions may leave pen, brush and clip changed, because paintPixelFlag saves and restores the
 * painter around them.
 */
#include "kit/widgets/pixel_flag.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace grivvet::kit {

namespace {

using Draw = std::function<void(QPainter&, QSizeF)>;
// The top byte is alpha, and the helpers read it through fromRgba, so every colour here needs its
// leading FF; 0x00FFFFFF would paint nothing.
constexpr QRgb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// fillRect takes its colour directly and ignores the current pen and brush, so rectangles come out
// right whatever an earlier circle or outline has left set.
void rect(QPainter& p, QRgb c, double l, double t, double w, double h) {
  p.fillRect(QRectF(l, t, w, h), QColor::fromRgba(c));
}
void fill(QPainter& p, QSizeF s, QRgb c) {
  rect(p, c, 0, 0, s.width(), s.height());
}
// top and height are fractions of the box height, not units: 0.25 and 0.5 in a box 14 high fill
// from 3.5 to 10.5.
void hStripe(QPainter& p, QSizeF s, QRgb c, double top, double height) {
  rect(p, c, 0, top * s.height(), s.width(), height * s.height());
}
void vStripe(QPainter& p, QSizeF s, QRgb c, double left, double width) {
  rect(p, c, left * s.width(), 0, width * s.width(), s.height());
}
// Centre and radius are in painter units. Callers derive the radius from the height alone, which
// keeps the disc round in a box that is wider than high. The pen is switched off because
// paintPixelFlag leaves a 1-unit frame pen set, which would outline the disc.
void circle(QPainter& p, QRgb c, double cx, double cy, double r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(c));
  p.drawEllipse(QPointF(cx, cy), r, r);
}
// The dot keeps its 2 × 2 size at every flag size, and x, y is its top-left corner, not its
// centre. Code that wants it centred has to subtract 1 from both.
void pixel(QPainter& p, QRgb c, double x, double y) {
  rect(p, c, x, y, 2, 2);
}
// drawPolygon joins the last point back to the first, so callers list each corner once.
void polygon(QPainter& p, QRgb c, std::initializer_list<QPointF> pts) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(c));
  p.drawPolygon(QPolygonF(QList<QPointF>(pts)));
}
void cross(QPainter& p, QSizeF s, QRgb c) {
  rect(p, c, 0.33 * s.width() - 0.06 * s.width(), 0, 0.12 * s.width(), s.height());
  rect(p, c, 0, 0.3 * s.height(), s.width(), 0.4 * s.height());
}
void hThirds(QPainter& p, QSizeF s, QRgb a, QRgb b, QRgb c) {
  hStripe(p, s, a, 0, 1.0 / 3);
  hStripe(p, s, b, 1.0 / 3, 1.0 / 3);
  hStripe(p, s, c, 2.0 / 3, 1.0 / 3);
}
void vThirds(QPainter& p, QSizeF s, QRgb a, QRgb b, QRgb c) {
  vStripe(p, s, a, 0, 1.0 / 3);
  vStripe(p, s, b, 1.0 / 3, 1.0 / 3);
  vStripe(p, s, c, 2.0 / 3, 1.0 / 3);
}
void hHalves(QPainter& p, QSizeF s, QRgb a, QRgb b) {
  hStripe(p, s, a, 0, 0.5);
  hStripe(p, s, b, 0.5, 0.5);
}
// Even rows take the given colour, so it has rows 0, 2, 4 and 6 and forms both the top and the
// bottom edge.
void sevenStripes(QPainter& p, QSizeF s, QRgb red) {
  for (int i = 0; i < 7; ++i) hStripe(p, s, i % 2 == 0 ? red : kWhite, i / 7.0, 1.0 / 7);
}
// Five dots around the centre: a 4-unit row on top, then two dots with a 2-unit gap between them,
// then one dot under the gap. That second row spans cy to cy + 2, so lastDy = 2 puts the last dot
// just below it, while 1 pushes the dot halfway up into the gap.
void star(QPainter& p, QSizeF s, QRgb c, double lastDy) {
  const double cx = 0.5 * s.width(), cy = 0.5 * s.height();
  pixel(p, c, cx - 2, cy - 2);
  pixel(p, c, cx, cy - 2);
  pixel(p, c, cx - 3, cy);
  pixel(p, c, cx + 1, cy);
  pixel(p, c, cx - 1, cy + lastDy);
}

void drawUnknown(QPainter& p, QSizeF s) {
  for (int i = 0; i < 5; ++i) hStripe(p, s, i % 2 == 0 ? 0xFF888888 : 0xFFCCCCCC, i / 5.0, 1.0 / 5);
}

// The local static is filled once, on the first call, and then only read, so the returned
// reference and iterators into it stay valid. Keys must be upper case, since both lookups
// upper-case the code first; an entry with a lower-case key would not be found.
const QHash<QString, Draw>& flagPainters() {
  static const QHash<QString, Draw> table = [] {
    QHash<QString, Draw> t;
    t["US"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      sevenStripes(p, s, 0xFFB22234);
      // 0.57 is just under 4/7, so the corner block ends at the lower edge of the fourth stripe.
      rect(p, 0xFF3C3B6E, 0, 0, 0.4 * w, 0.57 * h);
      // Splits the corner block into 3 × 3 cells and centres a dot in each; the -1 is half the
      // dot. At w = 30 a cell is 4 wide, so the dots start at x = 1, 5 and 9.
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
          rect(p, kWhite, (j + 0.5) * 0.4 * w / 3 - 1, (i + 0.5) * 0.57 * h / 3 - 1, 2, 2);
      }
    };
    t["GB"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, 0xFF00247D);
      // Both wide white diagonals are drawn before the narrow red ones, leaving a white edge of
      // 0.03 h on either side of the red. Finishing one colour first keeps white from cutting
      // across red where the diagonals meet. The line ends reach past the corners and are cut by
      // the caller's clip.
      for (auto [colour, width] :
           {std::pair<QRgb, double>{kWhite, 0.12 * h}, {0xFFCF142B, 0.06 * h}}) {
        p.setPen(QPen(QColor::fromRgba(colour), width));
        p.drawLine(QPointF(0, 0), QPointF(w, h));
        p.drawLine(QPointF(w, 0), QPointF(0, h));
      }
      // The upright cross goes over the diagonals, again white first. Red from 0.44 to 0.56 of the
      // width inside white from 0.42 to 0.58 leaves a border of 0.02 w; across the height the
      // border is 0.05 h.
      rect(p, kWhite, 0.42 * w, 0, 0.16 * w, h);
      rect(p, kWhite, 0, 0.35 * h, w, 0.3 * h);
      rect(p, 0xFFCF142B, 0.44 * w, 0, 0.12 * w, h);
      rect(p, 0xFFCF142B, 0, 0.4 * h, w, 0.2 * h);
    };
    t["JP"] = [](QPainter& p, QSizeF s) {
      fill(p, s, kWhite);
      circle(p, 0xFFBC002D, 0.5 * s.width(), 0.5 * s.height(), 0.28 * s.height());
    };
    t["BR"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, 0xFF009C3B);
      polygon(p, 0xFFFEDD00,
              {{0.5 * w, 0.1 * h}, {0.9 * w, 0.5 * h}, {0.5 * w, 0.9 * h}, {0.1 * w, 0.5 * h}});
      circle(p, 0xFF002776, 0.5 * w, 0.5 * h, 0.2 * h);
    };
    t["DE"] = [](QPainter& p, QSizeF s) { hThirds(p, s, kBlack, 0xFFDD0000, 0xFFFFCC00); };
    t["FR"] = [](QPainter& p, QSizeF s) { vThirds(p, s, 0xFF002395, kWhite, 0xFFED2939); };
    t["IT"] = [](QPainter& p, QSizeF s) { vThirds(p, s, 0xFF008C45, kWhite, 0xFFCD212A); };
    t["ES"] = [](QPainter& p, QSizeF s) {
      hStripe(p, s, 0xFFAA151B, 0, 0.25);
      hStripe(p, s, 0xFFF1BF00, 0.25, 0.5);
      hStripe(p, s, 0xFFAA151B, 0.75, 0.25);
    };
    t["KR"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, kWhite);
      circle(p, 0xFFCD2E3A, 0.5 * w, 0.5 * h, 0.28 * h);
      // The same disc is painted again in blue with the clip cut to the lower half, which gives a
      // two-coloured disc with a level seam. IntersectClip keeps the caller's frame clip in force,
      // and the restore drops the extra half-box clip.
      p.save();
      p.setClipRect(QRectF(0, 0.5 * h, w, 0.5 * h), Qt::IntersectClip);
      circle(p, 0xFF0047A0, 0.5 * w, 0.5 * h, 0.28 * h);
      p.restore();
    };
    t["RU"] = [](QPainter& p, QSizeF s) { hThirds(p, s, kWhite, 0xFF0039A6, 0xFFD52B1E); };
    t["CN"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, 0xFFDE2910);
      const QRgb y = 0xFFFFDE00;
      // Four touching dots make one 4 × 4 block. The offsets are a fixed 2 units, not fractions,
      // so the block stays closed at any flag size.
      pixel(p, y, 0.15 * w, 0.2 * h);
      pixel(p, y, 0.15 * w + 2, 0.2 * h);
      pixel(p, y, 0.15 * w, 0.2 * h + 2);
      pixel(p, y, 0.15 * w + 2, 0.2 * h + 2);
      pixel(p, y, 0.3 * w, 0.1 * h);
      pixel(p, y, 0.35 * w, 0.2 * h);
      pixel(p, y, 0.35 * w, 0.35 * h);
      pixel(p, y, 0.3 * w, 0.45 * h);
    };
    t["AU"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, 0xFF00008B);
      // Both white bars come before both red ones, so that no white bar crosses the red. The red
      // crossbar, 0.37 to 0.45 of the height, sits inside white from 0.35 to 0.47.
      rect(p, kWhite, 0, 0.35 * h, 0.4 * w, 0.12 * h);
      rect(p, kWhite, 0.15 * w, 0, 0.08 * w, 0.7 * h);
      rect(p, 0xFFCF142B, 0, 0.37 * h, 0.4 * w, 0.08 * h);
      rect(p, 0xFFCF142B, 0.17 * w, 0, 0.04 * w, 0.7 * h);
      pixel(p, kWhite, 0.7 * w, 0.3 * h);
      pixel(p, kWhite, 0.6 * w, 0.55 * h);
      pixel(p, kWhite, 0.75 * w, 0.6 * h);
      pixel(p, kWhite, 0.85 * w, 0.45 * h);
      pixel(p, kWhite, 0.25 * w, 0.75 * h);
      pixel(p, kWhite, 0.25 * w + 2, 0.75 * h);
    };
    t["CA"] = [](QPainter& p, QSizeF s) {
      vStripe(p, s, 0xFFFF0000, 0, 0.25);
      vStripe(p, s, kWhite, 0.25, 0.5);
      vStripe(p, s, 0xFFFF0000, 0.75, 0.25);
      star(p, s, 0xFFFF0000, 1);
    };
    t["SE"] = [](QPainter& p, QSizeF s) {
      fill(p, s, 0xFF006AA7);
      cross(p, s, 0xFFFECC00);
    };
    t["NL"] = [](QPainter& p, QSizeF s) { hThirds(p, s, 0xFFAE1C28, kWhite, 0xFF21468B); };
    t["PT"] = [](QPainter& p, QSizeF s) {
      vStripe(p, s, 0xFF006600, 0, 0.4);
      vStripe(p, s, 0xFFFF0000, 0.4, 0.6);
      // The disc is centred on 0.4 w, the seam of the two stripes, so it has to come after both.
      circle(p, 0xFFFFCC00, 0.4 * s.width(), 0.5 * s.height(), 0.2 * s.height());
    };
    t["MX"] = [](QPainter& p, QSizeF s) { vThirds(p, s, 0xFF006847, kWhite, 0xFFCE1126); };
    t["AR"] = [](QPainter& p, QSizeF s) { hThirds(p, s, 0xFF74ACDF, kWhite, 0xFF74ACDF); };
    t["PL"] = [](QPainter& p, QSizeF s) { hHalves(p, s, kWhite, 0xFFDC143C); };
    t["TR"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, 0xFFE30A17);
      // A crescent is a white disc partly covered by a smaller one in the background colour, moved
      // right. At 20 × 14 the white spans x = 3.68 to 11.52 and the cover 5.32 to 11.48, leaving
      // 1.64 on the left and almost nothing on the right. The cover colour must match the fill.
      circle(p, kWhite, 0.38 * w, 0.5 * h, 0.28 * h);
      circle(p, 0xFFE30A17, 0.42 * w, 0.5 * h, 0.22 * h);
      pixel(p, kWhite, 0.55 * w, 0.4 * h);
      pixel(p, kWhite, 0.55 * w + 2, 0.4 * h);
    };
    t["IN"] = [](QPainter& p, QSizeF s) {
      hThirds(p, s, 0xFFFF9933, kWhite, 0xFF138808);
      circle(p, 0xFF000080, 0.5 * s.width(), 0.5 * s.height(), 0.1 * s.height());
    };
    t["NO"] = [](QPainter& p, QSizeF s) {
      fill(p, s, 0xFFEF2B2D);
      cross(p, s, kWhite);
      // A narrower cross on the same centre lines as cross(): 0.30 to 0.36 of the width inside
      // 0.27 to 0.39, and 0.4 to 0.6 of the height inside 0.3 to 0.7. If the position in cross()
      // changes, these numbers must follow.
      rect(p, 0xFF002868, 0.33 * s.width() - 0.03 * s.width(), 0, 0.06 * s.width(), s.height());
      rect(p, 0xFF002868, 0, 0.4 * s.height(), s.width(), 0.2 * s.height());
    };
    t["FI"] = [](QPainter& p, QSizeF s) {
      fill(p, s, kWhite);
      cross(p, s, 0xFF003580);
    };
    t["DK"] = [](QPainter& p, QSizeF s) {
      fill(p, s, 0xFFC60C30);
      cross(p, s, kWhite);
    };
    t["BE"] = [](QPainter& p, QSizeF s) { vThirds(p, s, kBlack, 0xFFFAE042, 0xFFED2939); };
    t["CH"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, 0xFFFF0000);
      rect(p, kWhite, 0.38 * w, 0.2 * h, 0.24 * w, 0.6 * h);
      rect(p, kWhite, 0.2 * w, 0.38 * h, 0.6 * w, 0.24 * h);
    };
    t["AT"] = [](QPainter& p, QSizeF s) { hThirds(p, s, 0xFFED2939, kWhite, 0xFFED2939); };
    t["CZ"] = [](QPainter& p, QSizeF s) {
      hHalves(p, s, kWhite, 0xFFD7141A);
      // The triangle stands on the whole left edge, with its tip on the seam of the halves at 0.45
      // of the width.
      polygon(p, 0xFF11457E, {{0, 0}, {0.45 * s.width(), 0.5 * s.height()}, {0, s.height()}});
    };
    t["UA"] = [](QPainter& p, QSizeF s) { hHalves(p, s, 0xFF005BBB, 0xFFFFD500); };
    t["PH"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      hHalves(p, s, 0xFF0038A8, 0xFFCE1126);
      polygon(p, kWhite, {{0, 0}, {0.4 * w, 0.5 * h}, {0, h}});
      pixel(p, 0xFFFCD116, 0.12 * w, 0.4 * h);
      pixel(p, 0xFFFCD116, 0.12 * w + 2, 0.4 * h);
    };
    t["IE"] = [](QPainter& p, QSizeF s) { vThirds(p, s, 0xFF009A49, kWhite, 0xFFFF7900); };
    t["NZ"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, 0xFF00247D);
      rect(p, kWhite, 0, 0.35 * h, 0.4 * w, 0.1 * h);
      rect(p, kWhite, 0.16 * w, 0, 0.06 * w, 0.7 * h);
      pixel(p, 0xFFCC142B, 0.7 * w, 0.2 * h);
      pixel(p, 0xFFCC142B, 0.8 * w, 0.35 * h);
      pixel(p, 0xFFCC142B, 0.75 * w, 0.6 * h);
      pixel(p, 0xFFCC142B, 0.6 * w, 0.45 * h);
    };
    t["CL"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      hHalves(p, s, kWhite, 0xFFD52B1E);
      rect(p, 0xFF0039A6, 0, 0, 0.33 * w, 0.5 * h);
      pixel(p, kWhite, 0.13 * w, 0.18 * h);
      pixel(p, kWhite, 0.13 * w + 2, 0.18 * h);
    };
    t["CO"] = [](QPainter& p, QSizeF s) {
      hStripe(p, s, 0xFFFCD116, 0, 0.5);
      hStripe(p, s, 0xFF003893, 0.5, 0.25);
      hStripe(p, s, 0xFFCE1126, 0.75, 0.25);
    };
    t["ZA"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      hHalves(p, s, 0xFFDE3831, 0xFF002395);
      // The six points run down the inner edge of a sideways V and back along its outer edge. The
      // notch on the left stays open, so the two halves still show there.
      polygon(
          p, 0xFF007A4D,
          {{0, 0}, {0.4 * w, 0.5 * h}, {0, h}, {0.15 * w, h}, {0.5 * w, 0.5 * h}, {0.15 * w, 0}});
      // These lines go over the V as well, from 0.45 to 0.49 and 0.51 to 0.55 of the height, with
      // 0.02 h between them.
      hStripe(p, s, kWhite, 0.45, 0.04);
      hStripe(p, s, kWhite, 0.51, 0.04);
    };
    t["SA"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, 0xFF006C35);
      rect(p, kWhite, 0.2 * w, 0.25 * h, 0.6 * w, 0.3 * h);
      rect(p, kWhite, 0.3 * w, 0.55 * h, 0.4 * w, 0.06 * h);
    };
    t["AE"] = [](QPainter& p, QSizeF s) {
      hThirds(p, s, 0xFF00732F, kWhite, kBlack);
      // Drawn last so that it covers the left fifth of all three bands.
      vStripe(p, s, 0xFFFF0000, 0, 0.2);
    };
    t["IL"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      fill(p, s, kWhite);
      hStripe(p, s, 0xFF0038B8, 0.1, 0.12);
      hStripe(p, s, 0xFF0038B8, 0.78, 0.12);
      const double cx = 0.5 * w, cy = 0.5 * h, r = 0.15 * h;
      // This drawing needs outlines, so it sets its own pen and clears the brush instead of using
      // polygon(). The two triangles share a centre and point opposite ways; each tip is r from
      // the centre and each base r / 2 beyond it.
      p.setPen(QPen(QColor::fromRgba(0xFF0038B8), 1));
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(QPolygonF(
          {QPointF(cx, cy - r), QPointF(cx + r, cy + r / 2), QPointF(cx - r, cy + r / 2)}));
      p.drawPolygon(QPolygonF(
          {QPointF(cx, cy + r), QPointF(cx + r, cy - r / 2), QPointF(cx - r, cy - r / 2)}));
    };
    t["EG"] = [](QPainter& p, QSizeF s) { hThirds(p, s, 0xFFCE1126, kWhite, kBlack); };
    t["NG"] = [](QPainter& p, QSizeF s) { vThirds(p, s, 0xFF008751, kWhite, 0xFF008751); };
    t["KE"] = [](QPainter& p, QSizeF s) {
      hThirds(p, s, kBlack, 0xFFBB0000, 0xFF006600);
      // Each white line lies across a seam of the thirds: 0.30 to 0.34 covers 1/3, and 0.63 to
      // 0.67 covers 2/3.
      hStripe(p, s, kWhite, 0.3, 0.04);
      hStripe(p, s, kWhite, 0.63, 0.04);
    };
    t["TH"] = [](QPainter& p, QSizeF s) {
      hStripe(p, s, 0xFFA51931, 0, 1.0 / 6);
      hStripe(p, s, kWhite, 1.0 / 6, 1.0 / 6);
      hStripe(p, s, 0xFF2D2A4A, 1.0 / 3, 1.0 / 3);
      hStripe(p, s, kWhite, 2.0 / 3, 1.0 / 6);
      hStripe(p, s, 0xFFA51931, 5.0 / 6, 1.0 / 6);
    };
    t["VN"] = [](QPainter& p, QSizeF s) {
      fill(p, s, 0xFFDA251D);
      star(p, s, 0xFFFFFF00, 2);
    };
    t["ID"] = [](QPainter& p, QSizeF s) { hHalves(p, s, 0xFFCE1126, kWhite); };
    t["MY"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      sevenStripes(p, s, 0xFFCC0001);
      rect(p, 0xFF010066, 0, 0, 0.4 * w, 0.57 * h);
      circle(p, 0xFFFFCC00, 0.18 * w, 0.28 * h, 0.14 * h);
    };
    t["SG"] = [](QPainter& p, QSizeF s) {
      const double w = s.width(), h = s.height();
      hHalves(p, s, 0xFFEE2536, kWhite);
      // Another crescent from two discs. The second one takes the colour of the upper half, and
      // both must stay inside that half, or the cover would show on white.
      circle(p, kWhite, 0.2 * w, 0.25 * h, 0.12 * h);
      circle(p, 0xFFEE2536, 0.23 * w, 0.25 * h, 0.09 * h);
      pixel(p, kWhite, 0.32 * w, 0.15 * h);
      pixel(p, kWhite, 0.38 * w, 0.15 * h);
      pixel(p, kWhite, 0.35 * w, 0.25 * h);
    };
    return t;
  }();
  return table;
}

class PixelFlagPainter final : public ui::CustomPainter {
 public:
  explicit PixelFlagPainter(QString code) : code_(std::move(code)) {}
  void paint(QPainter& painter, QSizeF size) override { paintPixelFlag(painter, size, code_); }
  // A painter of another type makes the cast null and forces a repaint. Codes are compared as
  // given, so "us" and "US" count as different although they draw alike.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const PixelFlagPainter*>(&old);
    return !o || o->code_ != code_;
  }

 private:
  QString code_;
};

}  // namespace

bool hasPixelFlag(const QString& code) {
  return flagPainters().contains(code.toUpper());
}

// Two saves are nested: the outer one guards the caller's hint, pen and brush, the inner one the
// clip. The frame is drawn before clipping, since its line runs along the edge of the box, which
// the clip cuts off.
void paintPixelFlag(QPainter& painter, QSizeF size, const QString& code) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(QColor(0xFF1B110C), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(QPointF(), size));
  painter.save();
  // Flags are laid out for the full box but lose their outermost unit here, which keeps fills from
  // covering the frame. Intersecting respects a clip the caller has already set.
  painter.setClipRect(QRectF(1, 1, size.width() - 2, size.height() - 2), Qt::IntersectClip);
  const auto& table = flagPainters();
  auto it = table.constFind(code.toUpper());
  if (it != table.constEnd()) {
    (*it)(painter, size);
  } else {
    drawUnknown(painter, size);
  }
  painter.restore();
  painter.restore();
}

ui::WidgetPtr PixelFlag(std::optional<QString> countryCode, double width) {
  return ui::CustomPaint::make(
      {.painter = std::make_shared<PixelFlagPainter>(countryCode.value_or(QStringLiteral("??"))),
       .size = QSizeF(width, 0.7 * width)});
}

}  // namespace grivvet::kit
