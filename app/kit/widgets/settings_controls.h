#pragma once
// The settings dialogs' pixel controls (checkbox, volume slider, flat button) and the battle
// settings dialog. The controls hold no state: the owner passes the value and a callback.

#include "grivvet/ui/gestures.h"
#include "grivvet/ui/listenable.h"

#include <functional>
#include <optional>

namespace grivvet::kit {

// A 32 × 32 box, gold-framed and filled when checked; a tap reports the opposite value.
ui::WidgetPtr PixelCheckbox(bool value, std::function<void(bool)> onChanged);

// The value for a pointer at x on a slider `width` wide (0 … 1, continuous).
double sliderValueAt(double x, double width);
// A gold progress bar that sets its value from taps and horizontal drags.
ui::WidgetPtr PixelSlider(double value, std::function<void(double)> onChanged, double height = 28);

struct PixelButtonArgs {
  QString label;
  ui::WidgetPtr icon;
  QColor color = QColor(0xFF4D372D);
  QColor textColor = Qt::white;
  QColor borderColor = QColor(0xFF1B110C);
  std::optional<ui::TextStyle> textStyle;
  std::function<void()> onTap;  // empty: ignores taps, looks the same
};
ui::WidgetPtr PixelButton(PixelButtonArgs args);

// "50%": the volume as a whole percentage, rounded to the nearest.
QString percentLabel(double value);

// What the battle settings dialog reads and changes (the audio service and the battle settings
// state); `changed` notifies when any of it changes.
struct BattleSettingsHooks {
  std::function<bool()> isMuted;
  std::function<double()> bgmVolume, sfxVolume;
  std::function<bool()> showBattleLog;
  std::function<void(bool)> setMute;
  std::function<void(double)> setBgmVolume, setSfxVolume;
  std::function<void(bool)> setShowBattleLog;
  ui::Listenable* changed = nullptr;
};
// The hooks the app wired at start-up (empty ones before).
BattleSettingsHooks appBattleSettingsHooks();

// The "SETTINGS" panel: audio (mute, music, sfx) and battle (battle log line). Open it with
// showBounceDialog. Without hooks it uses the ones the app wired.
ui::WidgetPtr BattleSettingsModal(BattleSettingsHooks hooks);
ui::WidgetPtr BattleSettingsModal();

}  // namespace grivvet::kit
