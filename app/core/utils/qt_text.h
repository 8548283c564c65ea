#pragma once

#include <QString>

#include <string>

#include "simulation/shared_text.h"

namespace grivvet::app {

// The rules library speaks std::string; the services log and show QString.
inline QString q(const std::string& s) {
  return QString::fromStdString(s);
}
inline QString q(const SharedText& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace grivvet::app
