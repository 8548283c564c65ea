/*
 * Reads timelines from JSON and writes them back, and evaluates keyframes at a time. A timeline
 * reads its tracks, a track its clips, and a clip its transitions, keyframes and inner world,
 * through small typed readers. As a rule an absent or null field takes a default, while one of the
 * wrong type throws FxFormatError, which ends the whole read. Writing leaves out many defaults and
 * fields that don't concern the clip's kind, so defaults in the readers and conditions in the
 * writers have to change together.
 */
#include "fx/timeline/fx_timeline.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace grivvet::fx {

namespace {

// Indexed by the enum value and searched by name, so the order must follow the enum. These texts
// are stored in timeline data, so changing one makes older data read as a sprite.
const char* const kKindNames[] = {
    "sprite",      "spriteAnim", "sound",       "effect",    "flash", "timelineRef",
    "trajectory",  "particle",   "fighterAnim", "timeScale", "shake", "backdrop",
    "fighterMove", "camera",     "letterbox",   "beam",      "card"};
const char* const kPresetNames[] = {"fade",        "scale_pop",     "slide_up",
                                    "slide_down",  "slide_left",    "slide_right",
                                    "blink",       "dissolve_left", "dissolve_right",
                                    "dissolve_up", "dissolve_down", "streaks_toward_host"};

[[noreturn]] void fail(const std::string& what) {
  throw FxFormatError(what);
}

void requireObject(const Json& j, const char* what) {
  if (!j.is_object()) fail(std::string(what) + " is not an object");
}

// The value under key, or null when the key is absent or null.
const Json* present(const Json& j, const char* key) {
  // The pointer reaches into j and is good only while j lives unchanged.
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

// The fallback covers an absent or null value; a text such as "3" fails.
double number(const Json& j, const char* key, double fallback) {
  const Json* v = present(j, key);
  if (!v) return fallback;
  if (!v->is_number()) fail(std::string("\"") + key + "\" is not a number");
  return v->get<double>();
}

// Keeps an absent value apart from a written zero, which number alone can't do.
std::optional<double> optNumber(const Json& j, const char* key) {
  if (!present(j, key)) return std::nullopt;
  return number(j, key, 0);
}

// Converting a double outside the range of int is undefined in C++, so large values stop at the
// limits: 3e9 gives 2147483647. NaN gives 0, and -2.7 gives -2.
int toInt(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);  // integers drop any fraction, toward zero
  if (d >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (d <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(d);
}

int integer(const Json& j, const char* key, int fallback) {
  return present(j, key) ? toInt(number(j, key, 0)) : fallback;
}

std::optional<int> optInteger(const Json& j, const char* key) {
  if (!present(j, key)) return std::nullopt;
  return integer(j, key, 0);
}

std::optional<std::string> optText(const Json& j, const char* key) {
  const Json* v = present(j, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(std::string("\"") + key + "\" is not a text");
  return v->get<std::string>();
}

std::string text(const Json& j, const char* key, const std::string& fallback) {
  return optText(j, key).value_or(fallback);
}

// Takes true or false alone; a 0 or 1 in the data fails.
bool boolean(const Json& j, const char* key, bool fallback) {
  const Json* v = present(j, key);
  if (!v) return fallback;
  if (!v->is_boolean()) fail(std::string("\"") + key + "\" is not a boolean");
  return v->get<bool>();
}

// Gives null for an absent list, so callers test the pointer before they loop.
const Json* list(const Json& j, const char* key) {
  const Json* v = present(j, key);
  if (v && !v->is_array()) fail(std::string("\"") + key + "\" is not a list");
  return v;
}

// An entry that isn't text becomes its JSON form, so the number 5 reads as "5" and the list keeps
// its length.
std::string asText(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

std::vector<std::string> textList(const Json& arr) {
  std::vector<std::string> out;
  out.reserve(arr.size());
  for (const auto& e : arr) out.push_back(asText(e));
  return out;
}

FxTransitionPreset presetFromJson(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kPresetNames); ++i)
    if (name == kPresetNames[i]) return FxTransitionPreset(i);
  // An unknown preset isn't an error; the clip fades instead.
  return FxTransitionPreset::fade;
}

// Keeps the low 32 bits, so a colour stored as a negative signed number works: -65536 gives
// 0xFFFF0000. The unsigned test comes first because is_number_integer is true for unsigned values
// as well.
std::uint32_t colorFromNumber(const Json& v) {
  if (v.is_number_unsigned()) return std::uint32_t(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::uint32_t(v.get<std::int64_t>());
  return std::uint32_t(std::int64_t(std::trunc(v.get<double>())));
}

// Straight-line value between the two keys around t, for whichever field the member pointer names.
// Keys (0, 1) and (2, 5) give 1 + 4 * 0.5 / 2 = 2 at t 0.5. Times are expected to rise; nothing
// here sorts them.
template <class Key>
double lerpKeys(const std::vector<Key>& keys, double t, double empty, double Key::*value) {
  if (keys.empty()) return empty;
  // Before the first key and after the last the end values hold, with no extrapolation.
  if (t <= keys.front().t) return keys.front().*value;
  if (t >= keys.back().t) return keys.back().*value;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    const Key& a = keys[i];
    const Key& b = keys[i + 1];
    if (a.t <= t && t <= b.t) {
      const double span = b.t - a.t;
      // Two keys at one time make a jump, and the test keeps their zero span out of the division.
      if (span > 0) return a.*value + (b.*value - a.*value) * (t - a.t) / span;
      return b.*value;
    }
  }
  return keys.back().*value;  // keys out of order
}

}  // namespace

const char* fxClipKindName(FxClipKind kind) {
  // No range check: the kind has to be one of the enum's values.
  return kKindNames[int(kind)];
}

FxClipKind fxClipKindFromName(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kKindNames); ++i)
    if (name == kKindNames[i]) return FxClipKind(i);
  // An unknown type reads as a sprite clip, so writing that clip back stores "sprite" in place of
  // the original name.
  return FxClipKind::sprite;
}

const char* fxTransitionPresetName(FxTransitionPreset preset) {
  return kPresetNames[int(preset)];
}

// What FxClip::toJson compares with to decide whether layers are written. The comparison counts
// order, so the same five names in another order are written out.
const std::vector<std::string>& fxDefaultParticleLayers() {
  static const std::vector<std::string> layers{"smoke", "glow", "sparks", "shockwave", "flash"};
  return layers;
}

// Numbers are taken as they are; text is read as hex, with or without a '#'. Six digits get an
// opaque alpha in front, so "#FF8000" gives 0xFFFF8000. Text that can't be read gives the fallback
// and doesn't throw.
std::uint32_t fxColorFromJson(const Json& value, std::uint32_t fallback) {
  if (value.is_number()) return colorFromNumber(value);
  if (!value.is_string()) return fallback;
  std::string s = value.get<std::string>();
  if (auto hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
  if (s.size() == 6) s = "FF" + s;
  // More than eight hex digits wouldn't fit in 32 bits.
  if (s.empty() || s.size() > 8) return fallback;
  std::uint32_t out = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return fallback;
    out = out * 16 + std::uint32_t(d);
  }
  return out;
}

// --- Small values --------------------------------------------------------------------------------

FxSizeRel FxSizeRel::fromJson(const Json& j) {
  requireObject(j, "sizeRel");
  return {number(j, "w", 1), number(j, "h", 1)};
}

Json FxSizeRel::toJson() const {
  return Json{{"w", w}, {"h", h}};
}

FxPosKey FxPosKey::fromJson(const Json& j) {
  requireObject(j, "position key");
  // Checked first because number would quietly put a key without a time at 0.
  if (!present(j, "t")) fail("position key without \"t\"");
  return {number(j, "t", 0), number(j, "x", 0), number(j, "y", 0)};
}

Json FxPosKey::toJson() const {
  return Json{{"t", t}, {"x", x}, {"y", y}};
}

FxScalarKey FxScalarKey::fromJson(const Json& j) {
  requireObject(j, "scalar key");
  // A scalar key needs its value too, while a position key may leave out x or y and gets 0.
  if (!present(j, "t") || !present(j, "v")) fail("scalar key without \"t\" or \"v\"");
  return {number(j, "t", 0), number(j, "v", 0)};
}

Json FxScalarKey::toJson() const {
  return Json{{"t", t}, {"v", v}};
}

// Keys stay in the order of the data, which lerpKeys expects to be by time.
FxKeyframes FxKeyframes::fromJson(const Json& j) {
  requireObject(j, "keyframes");
  FxKeyframes k;
  if (const Json* a = list(j, "pos"))
    for (const auto& e : *a) k.pos.push_back(FxPosKey::fromJson(e));
  if (const Json* a = list(j, "scale"))
    for (const auto& e : *a) k.scale.push_back(FxScalarKey::fromJson(e));
  if (const Json* a = list(j, "opacity"))
    for (const auto& e : *a) k.opacity.push_back(FxScalarKey::fromJson(e));
  return k;
}

Json FxKeyframes::toJson() const {
  Json j = Json::object();
  auto write = [&](const char* key, const auto& keys) {
    // An empty list is left out and reads back as empty. An object without keys is then the result
    // for keyframes that have none.
    if (keys.empty()) return;
    Json arr = Json::array();
    for (const auto& k : keys) arr.push_back(k.toJson());
    j[key] = std::move(arr);
  };
  write("pos", pos);
  write("scale", scale);
  write("opacity", opacity);
  return j;
}

// Without position keys the offset is 0, whereas scale and opacity below fall back to 1, so a clip
// without keys isn't changed by them.
double FxKeyframes::posX(double t) const {
  return lerpKeys(pos, t, 0.0, &FxPosKey::x);
}
double FxKeyframes::posY(double t) const {
  return lerpKeys(pos, t, 0.0, &FxPosKey::y);
}
double FxKeyframes::scaleAt(double t) const {
  return lerpKeys(scale, t, 1.0, &FxScalarKey::v);
}
double FxKeyframes::opacityAt(double t) const {
  return lerpKeys(opacity, t, 1.0, &FxScalarKey::v);
}

FxTransition FxTransition::fromJson(const Json& j) {
  requireObject(j, "transition");
  FxTransition t;
  t.preset = presetFromJson(text(j, "preset", "fade"));
  t.seconds = number(j, "seconds", 0.2);
  t.curve = text(j, "curve", "linear");
  if (const Json* c = present(j, "color")) {
    // Stricter than fxColorFromJson: a hex text such as "#FF8000" fails here.
    if (!c->is_number()) fail("transition \"color\" is not a number");
    t.color = colorFromNumber(*c);
  }
  return t;
}

Json FxTransition::toJson() const {
  Json j{{"preset", fxTransitionPresetName(preset)}, {"seconds", seconds}, {"curve", curve}};
  if (color) j["color"] = *color;
  return j;
}

FxInnerWorld FxInnerWorld::fromJson(const Json& j) {
  requireObject(j, "inner");
  FxInnerWorld w;
  auto sheet = optText(j, "sheet");
  auto mask = optText(j, "mask");
  // Both names are required, since a picture without its mask, or the reverse, can't be shown; the
  // other fields default to 0.
  if (!sheet || !mask) fail("inner world without \"sheet\" or \"mask\"");
  w.sheet = *sheet;
  w.mask = *mask;
  w.cx = number(j, "cx", 0);
  w.cy = number(j, "cy", 0);
  w.driftX = number(j, "driftX", 0);
  w.driftY = number(j, "driftY", 0);
  w.parallax = number(j, "parallax", 0);
  return w;
}

Json FxInnerWorld::toJson() const {
  return Json{{"sheet", sheet},   {"mask", mask},        {"cx", cx}, {"cy", cy}, {"driftX", driftX},
              {"driftY", driftY}, {"parallax", parallax}};
}

// --- Clip ----------------------------------------------------------------------------------------

FxClip FxClip::fromJson(const Json& j) {
  // Every field is read whatever the clip's type, so a wrongly typed "gain" fails a sprite clip as
  // well. Fields that matter to one kind still hold their defaults in the others.
  requireObject(j, "clip");
  FxClip c;
  c.kind = fxClipKindFromName(text(j, "type", "sprite"));
  c.start = number(j, "start", 0);
  c.duration = number(j, "duration", 0);
  c.anchor = text(j, "anchor", "feet");
  // Both priorities stay optional, so a written 0 differs from none.
  c.priorityRel = optInteger(j, "priorityRel");
  c.priority = optInteger(j, "priority");
  if (const Json* v = present(j, "sizeRel")) c.sizeRel = FxSizeRel::fromJson(*v);
  if (const Json* v = present(j, "entrance")) c.entrance = FxTransition::fromJson(*v);
  if (const Json* v = present(j, "exit")) c.exit = FxTransition::fromJson(*v);
  if (const Json* v = present(j, "keyframes")) c.keyframes = FxKeyframes::fromJson(*v);
  c.flipX = boolean(j, "flipX", false);
  c.space = text(j, "space", "host");
  c.blend = text(j, "blend", "normal");
  c.sheet = optText(j, "sheet");
  c.stepTime = number(j, "stepTime", 0.1);
  c.loop = boolean(j, "loop", false);
  // Any text but "grid4x4" means a strip.
  c.format =
      text(j, "format", "strip") == "grid4x4" ? FxSheetFormat::grid4x4 : FxSheetFormat::strip;
  if (const Json* a = list(j, "srcCrop")) {
    std::vector<double> crop;
    for (const auto& e : *a) {
      if (!e.is_number()) fail("\"srcCrop\" entry is not a number");
      crop.push_back(e.get<double>());
    }
    // Set even for an empty list, so the field can be present with no numbers in it. The count
    // isn't checked here.
    c.srcCrop = std::move(crop);
  }
  c.cutBelow = optNumber(j, "cutBelow");
  c.cutAbove = optNumber(j, "cutAbove");
  c.ySort = optText(j, "ySort");
  c.frameW = integer(j, "frameW", 0);
  c.frameH = integer(j, "frameH", 0);
  c.frameCount = integer(j, "frameCount", 0);
  c.frameFrom = integer(j, "frameFrom", 0);
  // Anything but an object is skipped without an error, unlike "entrance" or "keyframes". An
  // object still has to pass the checks of FxInnerWorld.
  if (auto it = j.find("inner"); it != j.end() && it->is_object())
    c.inner = FxInnerWorld::fromJson(*it);
  c.file = optText(j, "file");
  c.gain = number(j, "gain", 1);
  c.slot = optText(j, "slot");
  c.measuredDuration = optNumber(j, "measuredDuration");
  c.fxId = optText(j, "fxId");
  c.nominalDuration = optNumber(j, "nominalDuration");
  c.count = integer(j, "count", 9);
  // An unreadable entry gets the fallback colour and isn't dropped, so later colours keep their
  // positions.
  if (const Json* a = list(j, "colors"))
    for (const auto& e : *a) c.colors.push_back(fxColorFromJson(e));
  if (const Json* a = list(j, "colorRoles")) c.colorRoles = textList(*a);
  c.pose = text(j, "pose", "idle");
  c.value = number(j, "value", 1);
  c.mode = text(j, "mode", "orbit");
  c.gravity = number(j, "gravity", 3);
  c.drag = number(j, "drag", 4);
  // A value that isn't a list leaves the member as it was made, while an empty list does replace
  // it.
  if (auto it = j.find("layers"); it != j.end() && it->is_array()) c.particleLayers = textList(*it);
  c.cardIcon = text(j, "cardIcon", "");
  // -1 stands for no card, as 0 is a usable number; toJson writes the field from 0 up.
  c.cardRef = integer(j, "cardRef", -1);
  c.cardTitle = text(j, "cardTitle", "");
  c.cardRarity = integer(j, "cardRarity", 0);
  c.cardType = integer(j, "cardType", 0);
  c.cardCombined = boolean(j, "cardCombined", false);
  c.target = text(j, "target", "host");
  if (const Json* v = present(j, "color")) c.color = fxColorFromJson(*v);
  c.colorRole = optText(j, "colorRole");
  c.opacityTo = number(j, "opacityTo", 0.8);
  c.seconds = number(j, "seconds", 0.12);
  c.repeat = integer(j, "repeat", 1);
  c.alternate = boolean(j, "alternate", true);
  c.ref = optText(j, "ref");
  // A second key for the same reference, tried when "ref" is absent. toJson writes "ref" whichever
  // one was read.
  if (!c.ref) c.ref = optText(j, "timelineId");
  return c;
}

// Writes the common fields first, then those of the clip's kind. Some values set on a clip of
// another kind are not stored: a gain on a sprite clip, for example, reads back as 1.
Json FxClip::toJson() const {
  using K = FxClipKind;
  Json j = Json::object();
  j["type"] = fxClipKindName(kind);
  j["start"] = start;
  j["duration"] = duration;
  j["anchor"] = anchor;
  if (priorityRel) j["priorityRel"] = *priorityRel;
  if (priority) j["priority"] = *priority;
  j["sizeRel"] = sizeRel.toJson();
  if (entrance) j["entrance"] = entrance->toJson();
  if (exit) j["exit"] = exit->toJson();
  if (!keyframes.isEmpty()) j["keyframes"] = keyframes.toJson();
  // This field and the two after it are left out at the defaults fromJson uses. Changing a default
  // on one side alone would change the meaning of stored clips.
  if (flipX) j["flipX"] = true;
  if (space != "host") j["space"] = space;
  if (blend != "normal") j["blend"] = blend;
  if (sheet) j["sheet"] = *sheet;
  if (kind == K::spriteAnim) j["stepTime"] = stepTime;
  // An animation states its loop either way; a sound does so when it loops, since false is what an
  // absent field reads as.
  if (kind == K::spriteAnim || (kind == K::sound && loop)) j["loop"] = loop;
  if (kind == K::spriteAnim) j["format"] = format == FxSheetFormat::grid4x4 ? "grid4x4" : "strip";
  if (srcCrop) j["srcCrop"] = *srcCrop;
  if (cutBelow) j["cutBelow"] = *cutBelow;
  if (cutAbove) j["cutAbove"] = *cutAbove;
  if (ySort) j["ySort"] = *ySort;
  // The frame fields go together: without a positive width, height, count and first frame are not
  // written and read back as 0.
  if (frameW > 0) {
    j["frameW"] = frameW;
    j["frameH"] = frameH;
    j["frameCount"] = frameCount;
    if (frameFrom > 0) j["frameFrom"] = frameFrom;
  }
  if (inner) j["inner"] = inner->toJson();
  if (file) j["file"] = *file;
  if (kind == K::sound) j["gain"] = gain;
  if (slot) j["slot"] = *slot;
  if (measuredDuration) j["measuredDuration"] = *measuredDuration;
  if (fxId) j["fxId"] = *fxId;
  if (nominalDuration) j["nominalDuration"] = *nominalDuration;
  const bool defaultLayers = particleLayers == fxDefaultParticleLayers();
  if (kind == K::particle) {
    j["count"] = count;
    if (!colors.empty()) j["colors"] = colors;
    j["mode"] = mode;
    // Modes that store a value. In any other mode a value differing from 1 is lost on writing, so
    // a new mode that uses it has to be added here.
    static const char* const kValueModes[] = {"floorBurst", "ring",       "arc",      "embers",
                                              "debris",     "edgeSparks", "fireStar", "floorLight"};
    for (const char* m : kValueModes)
      if (mode == m) {
        j["value"] = value;
        break;
      }
    // Gravity is kept for two modes and drag for one; elsewhere they read back as 3 and 4.
    if (mode == "floorBurst" || mode == "debris") j["gravity"] = gravity;
    if (mode == "floorBurst") j["drag"] = drag;
    if (!defaultLayers) j["layers"] = particleLayers;
  }
  if (kind == K::beam) {
    j["count"] = count;
    if (!defaultLayers) j["layers"] = particleLayers;
    if (!colors.empty()) j["colors"] = colors;
  }
  // Four kinds can point at a card, and the field is left out while it is negative.
  if ((kind == K::particle || kind == K::beam || kind == K::flash || kind == K::backdrop) &&
      cardRef >= 0)
    j["cardRef"] = cardRef;
  if ((kind == K::particle || kind == K::beam) && !colorRoles.empty()) j["colorRoles"] = colorRoles;
  if (kind == K::card) {
    j["cardIcon"] = cardIcon;
    j["cardTitle"] = cardTitle;
    j["cardRarity"] = cardRarity;
    j["cardType"] = cardType;
    if (cardCombined) j["cardCombined"] = true;
  }
  // Outside particle clips, these three kinds are the ones that store a value.
  if (kind == K::timeScale || kind == K::shake || kind == K::backdrop) j["value"] = value;
  if (kind == K::backdrop) j["color"] = color;
  if ((kind == K::backdrop || kind == K::flash) && colorRole) j["colorRole"] = *colorRole;
  if (kind == K::fighterMove) j["target"] = target;
  if (kind == K::fighterAnim) {
    j["pose"] = pose;
    j["target"] = target;
  }
  // A flash writes all of its own settings, defaults included, so its look doesn't depend on the
  // reader's defaults.
  if (kind == K::flash) {
    j["target"] = target;
    j["color"] = color;
    j["opacityTo"] = opacityTo;
    j["seconds"] = seconds;
    j["repeat"] = repeat;
    j["alternate"] = alternate;
  }
  if (ref) j["ref"] = *ref;
  return j;
}

// Copies the clip and replaces the fields that the changes carry; this clip stays as it is. The
// tests ask whether a change is present, not what it holds, so a loop set to false is applied.
FxClip FxClip::copyWith(const FxClipChanges& ch) const {
  FxClip c = *this;
  if (ch.anchor) c.anchor = *ch.anchor;
  if (ch.blend) c.blend = *ch.blend;
  if (ch.colorRoles) c.colorRoles = *ch.colorRoles;
  if (ch.duration) c.duration = *ch.duration;
  if (ch.exit) c.exit = *ch.exit;
  if (ch.inner) c.inner = *ch.inner;
  if (ch.keyframes) c.keyframes = *ch.keyframes;
  if (ch.loop) c.loop = *ch.loop;
  if (ch.particleLayers) c.particleLayers = *ch.particleLayers;
  if (ch.priorityRel) c.priorityRel = *ch.priorityRel;
  if (ch.sizeRel) c.sizeRel = *ch.sizeRel;
  if (ch.start) c.start = *ch.start;
  if (ch.stepTime) c.stepTime = *ch.stepTime;
  return c;
}

// --- Track and timeline --------------------------------------------------------------------------

FxTrack FxTrack::fromJson(const Json& j) {
  requireObject(j, "track");
  FxTrack t;
  t.name = text(j, "name", "");
  // Clips keep their order, and one bad clip fails the whole track.
  if (const Json* a = list(j, "clips"))
    for (const auto& e : *a) t.clips.push_back(FxClip::fromJson(e));
  return t;
}

Json FxTrack::toJson() const {
  Json arr = Json::array();
  for (const auto& c : clips) arr.push_back(c.toJson());
  return Json{{"name", name}, {"clips", std::move(arr)}};
}

FxTimeline FxTimeline::fromJson(const Json& j) {
  requireObject(j, "timeline");
  FxTimeline t;
  auto id = optText(j, "id");
  if (!id) fail("timeline without \"id\"");
  // Both id and duration are required: a missing duration would otherwise read as 0. An empty id
  // passes, as the test is for presence.
  if (!present(j, "duration")) fail("timeline without \"duration\"");
  t.id = *id;
  t.duration = number(j, "duration", 0);
  if (const Json* a = list(j, "tracks"))
    for (const auto& e : *a) t.tracks.push_back(FxTrack::fromJson(e));
  return t;
}

Json FxTimeline::toJson() const {
  // The list is written even when there are no tracks, though fromJson also takes a timeline
  // without it.
  Json arr = Json::array();
  for (const auto& t : tracks) arr.push_back(t.toJson());
  return Json{{"id", id}, {"duration", duration}, {"tracks", std::move(arr)}};
}

}  // namespace grivvet::fx
