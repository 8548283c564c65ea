#pragma once
// The fighter record has a member named "slots", which Qt's keyword macro would erase. Qt's own
// headers use Q_SLOTS, so the bare keyword is dropped for the scene's sources.
#include <QObject>
#undef slots
