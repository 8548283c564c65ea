/*
 * Resolves a challenge code through the API and, if the code is valid and still wanted, writes it
 * with the challenger's name into the pending challenge provider. On the other paths, a standard
 * exception included, the provider keeps its earlier value and a log line is written.
 */
#include "core/state/challenge_lookup.h"

#include "core/services/challenge_deep_link_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "core/utils/logging.h"

namespace grivvet::app {

QCoro::Task<void> lookUpChallenge(state::ProviderContainer* container, QString code,
                                  QString logName, std::function<bool()> stillWanted) {
  try {
    Debug::log(QStringLiteral("Resolving pending challenge: ") + code, logName);
    auto api = container->read(apiProvider);
    auto lookup = ChallengeDeepLinkService::resolveChallenge(api, code);
    auto resolution = co_await std::move(lookup);
    // The order of the tests matters: the resolution is checked before it is dereferenced, and
    // stillWanted runs before the container is used again, so a caller can answer false once the
    // container has gone.
    if (!resolution || !resolution->valid || !stillWanted()) {
      Debug::log(QStringLiteral("Challenge code invalid: ") +
                     QString::fromStdString(resolution ? resolution->errorMessage.value_or("null")
                                                       : "null"),
                 logName);
      co_return;
    }
    const QString name = QString::fromStdString(resolution->challengerName.value_or(""));
    container->read(pendingChallengeProvider).setValue(PendingChallengeInfo{code, name});
    Debug::log(QStringLiteral("Pending challenge stored: %1 (Lvl %2)")
                   .arg(name)
                   .arg(resolution->challengerLevel ? QString::number(*resolution->challengerLevel)
                                                    : QStringLiteral("null")),
               logName);
  } catch (const std::exception& e) {
    Debug::error(QStringLiteral("Failed to resolve pending challenge deep-link"), describeError(e));
  }
}

}  // namespace grivvet::app
