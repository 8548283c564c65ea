#pragma once
// The names of the overlays a game shows over itself. The hosting page owns the widgets and
// builds them for the names in active(); the game only adds and removes names.

#include <QObject>
#include <QString>
#include <QStringList>

namespace grivvet {

class Overlays : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Adds a name at the top; false when it was already active.
  bool add(const QString& name);
  // False when it was not active.
  bool remove(const QString& name);
  void clear();
  bool isActive(const QString& name) const { return active_.contains(name); }
  // Active names, bottom first (the order they were added).
  const QStringList& active() const { return active_; }

 Q_SIGNALS:
  void changed();

 private:
  QStringList active_;
};

}  // namespace grivvet
