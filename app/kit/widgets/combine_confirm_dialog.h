#pragma once
// The combine confirmation: both abilities, the combo they make with its name, whether it fuses
// into one strike, its energy cost and the gold a later split costs; COMBINE, SWAP (when asked)
// or CANCEL. COMBINE first plays the two-second fusion ceremony. The dialog changes no state.

#include "grivvet/ui/animation.h"
#include "grivvet/ui/future.h"
#include "simulation/combined_battle_action.h"

#include <QHash>
#include <QImage>

#include <cstdint>
#include <memory>

namespace grivvet::kit {

enum class CombineDialogResult { combine, swap, cancel };
QString toString(CombineDialogResult r);  // "CombineDialogResult.combine"

// A stable 32-bit FNV-1a hash of a text's UTF-8 bytes: the ceremony's seed.
std::uint32_t fnv1a32(const std::string& text);

// The combo that confirming makes: the target's components first (its core leads), then the
// source's.
std::shared_ptr<const CombinedBattleAction> combinePreview(const ActionPtr& source,
                                                           const ActionPtr& target);
// "FUSES INTO ONE STRIKE" or "ALL <n> MOVES IN ONE TURN".
QString combineStrikeLine(const CombinedBattleAction& combo);

struct CeremonyParticle {
  QPointF direction;
  double distance, size;
  int colorIndex;
  double life;
};
// The 46 particles of a combo's burst, the same for the same combo id.
std::vector<CeremonyParticle> ceremonyParticles(const std::string& comboId);

class FusionCeremonyPainter final : public ui::CustomPainter {
 public:
  FusionCeremonyPainter(const ui::Animation* controller,
                        std::shared_ptr<const CombinedBattleAction> combo, ActionPtr target,
                        ActionPtr source, std::shared_ptr<const QHash<QString, QImage>> sheets,
                        QImage frameSheet, int frameRow, int frameColumn);
  void paint(QPainter& painter, QSizeF size) override;
  // One frame at controller value t.
  void paintAt(QPainter& painter, QSizeF size, double t) const;
  bool shouldRepaint(const ui::CustomPainter& old) const override;

 private:
  void drawIcon(QPainter& p, const BattleAction& a, QPointF centre, double side) const;
  const ui::Animation* controller_;
  std::shared_ptr<const CombinedBattleAction> combo_;
  ActionPtr target_, source_;
  std::shared_ptr<const QHash<QString, QImage>> sheets_;
  QImage frames_;
  int row_, column_;
  std::vector<CeremonyParticle> particles_;
};

// Opens the dialog with its pop-in; a dialog closed without an answer gives cancel.
ui::Future<CombineDialogResult> showCombineConfirmDialog(const ActionPtr& source,
                                                         ui::BuildContext& context,
                                                         const ActionPtr& target,
                                                         bool showSwap = false);

}  // namespace grivvet::kit
