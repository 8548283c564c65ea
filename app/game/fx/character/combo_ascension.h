#pragma once
// The ascension intro of a combo on a fighter ("leyline_anchor" casts it too). It reports its
// phases to onPhase: "rise", "flash" x3, "land", "echo", "erupt", "pulse" x7 with "pillar" after
// the first, "snap", "finish", "ghost", "afterglow", "fade".

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "fx/character/combo_fx.h"
#include "fx/character/combo_fx_map.h"

namespace grivvet::game {

// The intro's pillar: azure, spiral-wrapped, tinted in the palette's glow.
SkyPillarOptions ascensionPillarOptions(QColor glow);

QCoro::Task<> comboAscension(ComboContext context,
                             std::function<void(const QString&)> onPhase = {});

}  // namespace grivvet::game
