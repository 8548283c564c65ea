#include <algorithm>
#include <mutex>
#include <utility>

#include "canvas/cache_registry.h"
#include "canvas/chamfer_distance.h"
#include "canvas/column_runs.h"
#include "canvas/edge_rings.h"
#include "canvas/grid_window.h"
#include "canvas/mask_on_grid.h"
#include "canvas/reach_texels.h"
#include "canvas/resident_arena.h"
#include "fx/edge_glow.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/fire/fire_aura_plan.h"
#include "fx/fire/fire_texel_toolkit.h"

namespace grivvet::game {

namespace {

// The leaning auras' fields: a battle whose auras lean maps room for them at its load, so that a
// field made mid-cast finds its pages resident. Beyond it, fields come from the heap.
struct FieldStore {
  std::mutex mutex;
  ResidentArena arena;
  // Let go while fields were still in it: it goes with the last of them.
  bool letGo = false;
};

// Never destroyed, as the kept buffers: a plan freed late at exit still hands its field back.
FieldStore& fieldStore() {
  static auto* store = new FieldStore;
  return *store;
}

SquareMask auraSquareMask(const fx::GlowMask& mask) {
  return {mask.solid.data(), mask.solidCells.data(), mask.solidCells.size()};
}

}  // namespace

AuraField::AuraField(std::size_t cells) : cells_(cells) {
  auto& store = fieldStore();
  {
    std::lock_guard lock(store.mutex);
    block_ = store.arena.take(bytes());
  }
  resident_ = block_ != nullptr;
  if (!block_) block_ = ::operator new(bytes());
}

AuraField::~AuraField() {
  if (!resident_) {
    ::operator delete(block_);
    return;
  }
  auto& store = fieldStore();
  std::lock_guard lock(store.mutex);
  store.arena.give(block_, bytes());
  if (store.letGo && store.arena.unmapIfUnused()) store.letGo = false;
}

namespace {

// An aura's frames, clear once handed back. Each cast makes a new aura, and fresh frames of a
// large body cost a whole fill and their first-touch page faults in its first builds. At most
// four kept, the latest.
struct KeptAuraBuffers {
  std::array<std::vector<std::uint32_t>, 2> frames;
  int w = 0;
};
constexpr std::size_t kKeptAuraBuffers = 4;

// Never destroyed: an aura destroyed late at exit can still hand its buffers back.
std::vector<KeptAuraBuffers>& keptAuraBuffers() {
  static auto* kept = new std::vector<KeptAuraBuffers>;
  return *kept;
}

// The plans kept (within FireAuraGlow::kKeptPlanCount and kKeptPlanBytes). Each costs some millions
// of instructions to make, and a battle's auras show a hundred or more masks over and over, more
// than the bound holds: the masks asked for most keep theirs (most recently used would lose every
// plan to a cycle longer than the bound). Masks remembered with their use counts, plan or not.
constexpr std::size_t kPlanHistory = 1024;

// Keyed by the mask's owner, which the weak reference keeps from being reused while the entry
// stays: a new mask never finds an older mask's plan.
struct KeptPlan {
  std::weak_ptr<const fx::GlowMask> mask;
  std::shared_ptr<const void> plan;  // null for a mask only remembered
  std::size_t bytes = 0;
  long uses = 0;
};

// Never destroyed, as the kept buffers.
std::vector<KeptPlan>& keptPlanList() {
  static auto* kept = new std::vector<KeptPlan>;
  return *kept;
}

std::size_t keptAuraBufferBytes() {
  std::size_t total = 0;
  for (const KeptAuraBuffers& k : keptAuraBuffers())
    for (const auto& frame : k.frames) total += frame.capacity() * sizeof(std::uint32_t);
  return total;
}

// Plans of a battle's frames' masks and the frames its auras drew: the next battle warms its own
// (its art, decoded anew, has masks of its own). The field store goes with its fields
// (dropFields), as the last battle closes.
struct KeptAuraEntries {
  CacheRegistry::Handle plans =
      CacheRegistry::add({.name = "aura plans",
                          .limit = FireAuraGlow::kKeptPlanBytes,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return FireAuraGlow::keptPlanBytes(); },
                          .release = [] { FireAuraGlow::forgetKeptPlans(); }});
  CacheRegistry::Handle frames =
      CacheRegistry::add({.name = "aura frames",
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return keptAuraBufferBytes(); },
                          .release = [] { FireAuraGlow::dropKeptFrames(); }});
  CacheRegistry::Handle fields =
      CacheRegistry::add({.name = "aura field store",
                          .kind = CacheRegistry::Kind::reserve,
                          .limit = FireAuraGlow::kFieldStoreBytes,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return FireAuraGlow::fieldStoreBytes(); },
                          .release = [] { FireAuraGlow::dropFields(); }});
};
void registerKeptAuraEntries() {
  static const KeptAuraEntries entries;
}

}  // namespace

std::size_t FireAuraGlow::keptPlans() {
  const auto& kept = keptPlanList();
  return std::size_t(
      std::count_if(kept.begin(), kept.end(), [](const KeptPlan& k) { return bool(k.plan); }));
}

std::size_t FireAuraGlow::keptPlanBytes() {
  std::size_t total = 0;
  for (const KeptPlan& k : keptPlanList()) total += k.plan ? k.bytes : 0;
  return total;
}

namespace {
long plansForNewMasks = 0;
}  // namespace

long& auraFramesMadeFresh() {
  static long made = 0;
  return made;
}

long FireAuraGlow::plansMadeForNewMasks() {
  return plansForNewMasks;
}

void FireAuraGlow::forgetKeptPlans() {
  keptPlanList().clear();
}

void FireAuraGlow::reserveFieldStore() {
  registerKeptAuraEntries();
  auto& store = fieldStore();
  std::lock_guard lock(store.mutex);
  store.letGo = false;
  store.arena.map(kFieldStoreBytes);
}

std::size_t FireAuraGlow::fieldStoreBytes() {
  auto& store = fieldStore();
  std::lock_guard lock(store.mutex);
  return store.arena.size();
}

std::size_t FireAuraGlow::fieldStoreFreeBytes() {
  auto& store = fieldStore();
  std::lock_guard lock(store.mutex);
  return store.arena.freeBytes();
}

void FireAuraGlow::dropFields() {
  for (KeptPlan& k : keptPlanList()) {
    if (!k.plan) continue;
    const auto& plan = *std::static_pointer_cast<const Plan>(k.plan);
    if (!plan.field) continue;
    // The same mask's plan as made without the field.
    auto without = std::make_shared<Plan>();
    without->geo = plan.geo;
    without->x0 = plan.x0;
    without->x1 = plan.x1;
    without->y0 = plan.y0;
    without->y1 = plan.y1;
    without->flame = plan.flame;
    k.bytes = without->bytes();
    k.plan = std::move(without);
  }
  auto& store = fieldStore();
  std::lock_guard lock(store.mutex);
  // An aura its battle's close has yet to destroy may still hold one.
  store.letGo = !store.arena.unmapIfUnused();
}

long FireAuraGlow::framesMade() {
  return auraFramesMadeFresh();
}

void FireAuraGlow::dropKeptFrames() {
  keptAuraBuffers().clear();
}

bool FireAuraGlow::warmPlan(const std::shared_ptr<const fx::GlowMask>& mask) {
  if (!mask || mask->cells <= 0) return false;
  registerKeptAuraEntries();
  // Both fighters can burn at once: two auras' frames of the grid, their pages in.
  const Geometry g = geometryFor(mask->cells);
  const std::size_t cells = std::size_t(g.W) * std::size_t(g.H);
  auto& all = keptAuraBuffers();
  for (long have = std::count_if(all.begin(), all.end(),
                                 [&](const KeptAuraBuffers& k) {
                                   return k.w == g.W && k.frames[0].size() == cells &&
                                          k.frames[1].size() == cells;
                                 });
       have < 2 && all.size() < kKeptAuraBuffers; ++have) {
    KeptAuraBuffers kept;
    kept.w = g.W;
    for (auto& frame : kept.frames) frame.assign(cells, 0u);
    all.push_back(std::move(kept));
  }
  std::size_t count = 0, bytes = 0;
  for (const KeptPlan& k : keptPlanList()) {
    if (!k.plan || k.mask.expired()) continue;
    if (!k.mask.owner_before(mask) && !mask.owner_before(k.mask)) return false;
    ++count;
    bytes += k.bytes;
  }
  // A plan the bound would not keep is no use made early.
  if (count + 1 > kKeptPlanCount || bytes >= kKeptPlanBytes) return false;
  planFor(mask, false);
  return true;
}

std::shared_ptr<const FireAuraGlow::Plan> FireAuraGlow::planFor(
    const std::shared_ptr<const fx::GlowMask>& mask, bool withField) {
  registerKeptAuraEntries();
  auto& kept = keptPlanList();
  auto same = [&](const KeptPlan& k) {
    return !k.mask.owner_before(mask) && !mask.owner_before(k.mask) && !k.mask.expired();
  };
  auto entry = std::find_if(kept.begin(), kept.end(), same);
  std::shared_ptr<const Plan> withoutField;
  if (entry != kept.end()) {
    ++entry->uses;
    if (entry->plan) {
      auto found = std::static_pointer_cast<const Plan>(entry->plan);
      if (!withField || found->field) return found;
      // Made without the field: the plan with it takes its place.
      withoutField = std::move(found);
      entry->plan.reset();
      entry->bytes = 0;
    }
  }
  if (!withoutField) ++plansForNewMasks;
  std::shared_ptr<const Plan> plan = buildPlan(*mask, withField, withoutField.get());
  withoutField.reset();
  std::erase_if(kept, [](const KeptPlan& k) { return k.mask.expired(); });
  entry = std::find_if(kept.begin(), kept.end(), same);
  if (entry == kept.end()) {
    if (kept.size() >= kPlanHistory) {
      // The oldest remembered mask without a plan makes room.
      const auto old =
          std::find_if(kept.begin(), kept.end(), [](const KeptPlan& k) { return !k.plan; });
      if (old != kept.end()) kept.erase(old);
    }
    kept.push_back({mask, nullptr, 0, 1});
    entry = std::prev(kept.end());
  }
  // Room for the plan: within both bounds, or by taking the place of the least used plan when
  // that one was asked for less.
  const std::size_t bytes = plan->bytes();
  std::size_t count = 0, total = 0;
  for (const KeptPlan& k : kept)
    if (k.plan) {
      ++count;
      total += k.bytes;
    }
  while (count > 0 && (count + 1 > kKeptPlanCount || total + bytes > kKeptPlanBytes)) {
    KeptPlan* least = nullptr;
    for (KeptPlan& k : kept)
      if (k.plan && (!least || k.uses < least->uses)) least = &k;
    if (!least || least->uses >= entry->uses) return plan;
    least->plan.reset();
    total -= least->bytes;
    --count;
  }
  entry->plan = plan;
  entry->bytes = bytes;
  return plan;
}

FireAuraGlow::~FireAuraGlow() {
  // Nothing may show a frame once it is handed on.
  image_ = QImage();
  const int W = geo_.W;
  const std::size_t cells = std::size_t(std::max(W, 0)) * std::size_t(std::max(geo_.H, 0));
  if (W <= 0) return;
  KeptAuraBuffers kept;
  for (std::size_t k = 0; k < frames_.size(); ++k) {
    Frame& f = frames_[k];
    if (f.w != W || f.pixels.size() != cells) continue;
    clearWindow(f.pixels, W, f.x0, f.x1, f.y0, f.y1, 0u);
    kept.frames[k] = std::move(f.pixels);
  }
  if (kept.frames[0].empty() && kept.frames[1].empty()) return;
  kept.w = W;
  auto& all = keptAuraBuffers();
  all.push_back(std::move(kept));
  if (all.size() > kKeptAuraBuffers) all.erase(all.begin());
}

bool FireAuraGlow::takeKeptBuffers(std::size_t cells, int W) {
  auto& all = keptAuraBuffers();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->w != W || (it->frames[0].size() != cells && it->frames[1].size() != cells)) continue;
    for (std::size_t k = 0; k < frames_.size(); ++k) {
      frames_[k] = Frame{};
      if (it->frames[k].size() != cells) continue;
      frames_[k].pixels = std::move(it->frames[k]);
      frames_[k].w = W;
    }
    all.erase(std::next(it).base());
    return true;
  }
  return false;
}

std::unique_ptr<FireAuraGlow::Plan> FireAuraGlow::buildPlan(const fx::GlowMask& mask,
                                                            bool withField, const Plan* flameOf) {
  auto plan = std::make_unique<Plan>();
  Plan& p = *plan;
  const Geometry g = geometryFor(mask.cells);
  p.geo = g;
  const std::size_t cells = std::size_t(g.W) * std::size_t(g.H);
  // The whole grid's field while the plan is made, in buffers kept from one plan to the next: a
  // plan made in a frame would otherwise fault in fresh pages of both.
  thread_local std::vector<float> distance;
  thread_local std::vector<std::uint8_t> flags;
  distance.assign(cells, 10000.f);
  flags.assign(cells, 0);

  // Two columns out, so that tongues stand beside thin limbs as well as on them.
  const GridWindow body =
      layMaskOnGrid(auraSquareMask(mask), {g.n, g.b, g.c, g.W, g.H}, distance.data(), flags.data());
  const int minX = body.x0, maxX = body.x1, minY = body.y0, maxY = body.y1;
  if (maxX >= 0) {
    p.x0 = std::max(minX - g.margin, 0);
    p.x1 = std::min(g.W - 1, maxX + g.margin);
    p.y0 = std::max(minY - g.margin, 0);
    p.y1 = std::min(g.H - 1, maxY + g.margin);
    chamferWindow(distance.data(), {g.W, g.H, p.x0, p.x1, p.y0, p.y1});
  }
  if (flameOf) {
    p.flame = flameOf->flame;
  } else {
    planFlame(p, mask, distance.data(), flags.data());
  }
  // Only a leaning build reads the field once the flame is planned.
  if (withField) {
    const int wh = p.y1 - p.y0 + 1;
    const std::size_t window =
        std::size_t(std::max(p.x1 - p.x0 + 1, 0)) * std::size_t(std::max(wh, 0));
    auto field = std::make_unique<AuraField>(window);
    windowColumns(distance.data(), flags.data(), {g.W, g.H, p.x0, p.x1, p.y0, p.y1},
                  field->distance(), field->runs());
    p.field = std::move(field);
  }
  return plan;
}

void FireAuraGlow::planFlame(Plan& p, const fx::GlowMask& mask, const float* distance,
                             const std::uint8_t* flags) {
  const int W = p.geo.W, n = p.geo.n;

  // The halo of 5 texels is the one the build's shade fades over.
  const ReachWindow window{
      W, p.x0, p.x1, p.y0, p.y1, 54.0 * n / 256 + 6, 5, std::max(1.0, 54.0 * n / 256) + 1};
  auto flame = std::make_shared<Plan::Flame>();
  findReachTexels(distance, flags, window, flame->texels, flame->columns);

  // The outline just outside the body, and the two rings of the body's own edge.
  findEdgeRings(auraSquareMask(mask), {n, p.geo.b, p.geo.c, W, p.geo.H}, flame->outline,
                flame->rings);
  // As FireAuraGlow::caught samples it.
  const float* const lattice43 = fireLattice(43).data();
  auto catchAt = [lattice43](int x, int y) {
    return fireLatticeNoise(lattice43, fireNoiseAxis(x / 7.0), fireNoiseAxis(y / 7.0));
  };
  flame->outlineCatch.reserve(flame->outline.size());
  for (const std::uint32_t t : flame->outline)
    flame->outlineCatch.push_back(catchAt(int(t) % W, int(t) / W));
  flame->ringCatch.reserve(flame->rings.size());
  for (const EdgeRingTexel& r : flame->rings) flame->ringCatch.push_back(catchAt(r.x, r.y));
  flame->texels.shrink_to_fit();
  flame->columns.shrink_to_fit();
  flame->outline.shrink_to_fit();
  flame->rings.shrink_to_fit();
  p.flame = std::move(flame);
}

}  // namespace grivvet::game
