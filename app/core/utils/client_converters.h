#pragma once
// ClientConverters: a server fighter record (with its slot rows and battle rows) as the shared
// Fighter the rest of the client works with. Pure; throws when the base stats cannot be read.

namespace grivvet {
class Fighter;
enum class Species;
namespace protocol {
struct Fighter;
enum class Species;
}  // namespace protocol
}  // namespace grivvet

namespace grivvet::app {

struct ClientConverters {
  // Rows of an unknown slot type or naming no catalogue entry are left out; a broken combo falls
  // back to the plain ability named by the row. Score, league and country code are kept (the
  // friends board and the match intro show them).
  static Fighter toShared(const protocol::Fighter& record);
  // The same species by index; a value outside the known ones (a row read past its list, a
  // newer server) is the bear, which every screen can draw.
  static Species toShared(protocol::Species species);
};

}  // namespace grivvet::app
