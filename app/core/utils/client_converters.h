#pragma once
// ClientConverters: a server fighter record (with its slot rows and battle rows) as the shared
// Fighter the rest of the client works with. Pure; throws when the base stats cannot be read.

namespace grivvet {
class Fighter;
namespace protocol {
struct Fighter;
}
}  // namespace grivvet

namespace grivvet::app {

struct ClientConverters {
  // Rows of an unknown slot type or naming no catalogue entry are left out; a broken combo falls
  // back to the plain ability named by the row. Score, league and country code are kept (the
  // friends board and the match intro show them).
  static Fighter toShared(const protocol::Fighter& record);
};

}  // namespace grivvet::app
