#pragma once
// The one way a challenge code from a link becomes the pending challenge, whether the link came
// with the launch or reached the running game: the server is asked first, and only a valid code
// is stored, with the challenger's name.

#include "grivvet/state/providers.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>

namespace grivvet::app {

// Resolves `code` on the server and stores the pending challenge when it is valid; logs under
// `logName`. `stillWanted` is asked once the server has answered: false stores nothing. Never
// throws.
QCoro::Task<void> lookUpChallenge(state::ProviderContainer* container, QString code,
                                  QString logName, std::function<bool()> stillWanted);

}  // namespace grivvet::app
