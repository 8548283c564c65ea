#pragma once
// Random (version 4) UUIDs from the operating system's secure generator.

#include <string>

namespace grivvet {

// Lower-case 8-4-4-4-12 text, e.g. "3f2b8c1e-9d4a-4e6b-8a2f-1c0d5e7f9a3b".
std::string uuidV4();

}  // namespace grivvet
