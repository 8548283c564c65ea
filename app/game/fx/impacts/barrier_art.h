#pragma once
// The barrier wall's art: the name rules that pick its back and front sheets, the bakes that
// recolour the neutral front and the per-element concept backs towards the element palettes once
// per process (into the effect sheet registry), and the projectile sheet's sprites.

#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>

#include "engine/sprite.h"

namespace grivvet::game {

// "fire", "poison", "bleed", "electric", "aether", "nature", "tech", "shadow", in bake order.
const QStringList& barrierElements();
// "<element>_barrier_back_concept" for a barrier element (shadow's is derived by the back bake),
// else "wind_barrier_back".
QString barrierBackSheetFor(const QString& element);
// "wind_barrier_front" for elements without a barrier back, else "wind_barrier_front@<element>".
QString barrierFrontSheetFor(const QString& element);
// The hue turn (degrees) the back bake gives the element's concept back; 0 for none.
double barrierBackHueShiftFor(const QString& element);

// Copies with every coloured pixel (saturation 0.12 and up) turned by degrees, or set to the
// hue; transparent, black and grey pixels keep their bytes.
QImage hueRotated(const QImage& image, double degrees);
QImage repalettedToHue(const QImage& image, double hue);

// Eight tinted copies of "wind_barrier_front"; nothing without it. Keys already there stay.
void bakeBarrierFronts();
// Turns each registered concept back towards its element's glow once per process; the shadow
// back starts as a copy of the aether art.
void bakeBarrierBacks();
// The sheet a wall's tinted draws read for the back registered under `name`: a baked back is
// kept unpremultiplied (its plain draws read it so), and the bake adds a premultiplied twin under
// "<name>@premultiplied", whose texels the tint maps as it draws them (a tint of the plain art
// would premultiply a copy of the cell first). The registered sheet for the others; null for none.
std::shared_ptr<const SpriteSheet> barrierBackForTints(const QString& name);
// The backs baked from the sheets registered now.
QStringList bakedBarrierBacks();
// Forgets which backs were baked (tests).
void clearBakedBarrierBacks();
// The picture a fire wall's living fire layer burns for a sheet: its first frame, the same copy
// for as long as the sheet is registered, with its brightness ranking kept beside it (a whole
// strip would squeeze every frame into the wall).
QImage barrierLivingFireImage(const SpriteSheet& sheet);
// Cuts and ranks the fire wall's back and the plain front ahead of the battle.
void warmBarrierLivingFire();
// Hands the effect preload the two bakes as "bakeBarrierFronts" and "bakeBarrierBacks" (the
// second also readies the fire wall's living fire).
void registerBarrierArtSteps();

// The ability's cell sprite of the registered "projectile_sheet", or none.
std::optional<Sprite> projectileSpriteFor(std::string_view abilityId);

}  // namespace grivvet::game
