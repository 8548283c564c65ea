#pragma once
// Stock icons painted from paths (fallbacks while sprite sheets are missing) and a spinning
// progress ring.

#include "grivvet/ui/basic.h"

namespace grivvet::ui {

enum class StockIcon {
  Settings,
  Leaderboard,
  History,
  Store,
  Warning,
  Close,
  Lightning,
  Shield,
  Running,
  Heart,
  Fist,
  ArrowUp,
  Crosshair,
  Layers,
  Plaster,
  Person,
  Paw,
  Help,
  Back,
  Forward,
  Delete,
  LockClosed,
  LockOpen,
  CheckCircle,
  ExclamationCircle,
};

// Paints `icon` into a square of `size` logical pixels at the painter's origin.
void paintStockIcon(QPainter& painter, StockIcon icon, double size, const QColor& color);

class Icon final : public StatelessWidget {
 public:
  struct Args {
    StockIcon icon = StockIcon::Help;
    double size = 24;
    QColor color = Qt::white;
    Key key;
  };
  explicit Icon(Args a) : StatelessWidget(a.key), args(a) {}
  static WidgetPtr make(Args a) { return std::make_shared<Icon>(a); }
  WidgetPtr build(BuildContext& context) const override;
  Args args;
};

// An arc turning once a second (indeterminate progress).
class ProgressRing final : public StatefulWidget {
 public:
  struct Args {
    double size = 44;
    double strokeWidth = 3;
    QColor color = Qt::white;
    Key key;
  };
  explicit ProgressRing(Args a) : StatefulWidget(a.key), args(a) {}
  static WidgetPtr make(Args a) { return std::make_shared<ProgressRing>(a); }
  static WidgetPtr make();
  std::shared_ptr<State> createState() const override;
  Args args;
};

}  // namespace grivvet::ui
