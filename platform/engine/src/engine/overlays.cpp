/*
 * Keeps an ordered list of distinct names and emits changed() only after a real change, so
 * listeners read the updated list.
 */
#include "engine/overlays.h"

namespace grivvet {

bool Overlays::add(const QString& name) {
  if (active_.contains(name)) return false;
  active_.append(name);
  Q_EMIT changed();
  return true;
}

bool Overlays::remove(const QString& name) {
  if (!active_.removeOne(name)) return false;
  Q_EMIT changed();
  return true;
}

void Overlays::clear() {
  if (active_.isEmpty()) return;
  active_.clear();
  Q_EMIT changed();
}

}  // namespace grivvet
