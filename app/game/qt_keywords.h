#pragma once
// The fighter record has a member named "slots" and the leaf field one named "emit", which Qt's
// keyword macros would erase. Qt's own headers use Q_SLOTS and Q_EMIT, so the bare keywords are
// dropped for the scene's sources.
#include <QObject>
#undef slots
#undef emit
