#pragma once
// The magma urn: the deployed urn whose burn ticks it shows itself.

#include <QString>
#include "qt_keywords.h"

#include <string>

namespace grivvet::game {

// The urn of that ability name owns a status tick of that name ("Burn").
bool magmaUrnOwnsTick(const std::string& entityAbilityName, const QString& tickName);

}  // namespace grivvet::game
