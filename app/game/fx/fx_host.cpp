#include "fx/fx_host.h"

#include "engine/component.h"
#include "engine/game.h"

namespace grivvet::fx {

std::optional<FxPose> fxPoseFromName(const QString& name)
{
    // The fighter state names a timeline may hold.
    static const std::pair<const char*, FxPose> kNames[] = {
        {"idle", FxPose::Idle}, {"attack", FxPose::Attack}, {"damage", FxPose::Hurt},
        {"cast", FxPose::Cast}, {"block", FxPose::Defend}, {"win", FxPose::Win},
        {"lose", FxPose::Defeated}};
    for (const auto& [n, pose] : kNames)
        if (name == QLatin1String(n))
            return pose;
    return std::nullopt;
}

FxHost* fxHostOf(Game* game)
{
    return dynamic_cast<FxHost*>(game);
}

FxHost* fxHostOf(const Component* component)
{
    return component ? fxHostOf(component->findGame()) : nullptr;
}

FxFighter* asFxFighter(Component* component)
{
    return dynamic_cast<FxFighter*>(component);
}

}  // namespace grivvet::fx
