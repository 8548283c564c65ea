/*
 * Registers each capture as the app::Debug console sink and gathers the lines it is handed, in
 * order, for a test to search; the destructor sets the sink to null instead of restoring an
 * earlier one.
 */
#pragma once
// The app's console lines for a test's lifetime. Needs grivvet_app_core.

#include "core/utils/logging.h"

#include <QString>

#include <vector>

namespace grivvet::test_support {

class ConsoleCapture {
 public:
  ConsoleCapture() {
    app::Debug::setConsoleSink([this](const QString& line) { lines_.push_back(line); });
  }
  ~ConsoleCapture() { app::Debug::setConsoleSink(nullptr); }
  // The sink holds this object's address, so it cannot be copied.
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  bool contains(const QString& text) const {
    for (const auto& l : lines_)
      if (l.contains(text)) return true;
    return false;
  }
  const std::vector<QString>& lines() const { return lines_; }

 private:
  std::vector<QString> lines_;
};

}  // namespace grivvet::test_support
