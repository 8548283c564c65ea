#pragma once

#include <QString>

#include <string>

namespace grivvet::app {

// The rules library speaks std::string; the services log and show QString.
inline QString q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace grivvet::app
