#pragma once
// The effect timeline model: a timeline of named tracks holding timed clips, read from and
// written to JSON. Plain immutable values, no engine types. Clip times are seconds on the
// timeline's clock; keyframe times are clip-local. Colours are ARGB (0xAARRGGBB).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace grivvet::fx {

using Json = nlohmann::ordered_json;

// A value of the wrong type or a missing required key.
class FxFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FxClipKind {
  sprite,
  spriteAnim,
  sound,
  effect,
  flash,
  timelineRef,
  trajectory,
  particle,
  fighterAnim,
  timeScale,
  shake,
  backdrop,
  fighterMove,
  camera,
  letterbox,
  beam,
  card
};
const char* fxClipKindName(FxClipKind kind);
FxClipKind fxClipKindFromName(const std::string& name);  // unknown -> sprite

enum class FxSheetFormat { strip, grid4x4 };

enum class FxTransitionPreset {
  fade,
  scalePop,
  slideUp,
  slideDown,
  slideLeft,
  slideRight,
  blink,
  dissolveLeft,
  dissolveRight,
  dissolveUp,
  dissolveDown,
  streaksTowardHost
};
const char* fxTransitionPresetName(FxTransitionPreset preset);

struct FxSizeRel {
  double w = 1;
  double h = 1;
  static FxSizeRel fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const FxSizeRel&) const = default;
};

struct FxPosKey {
  double t = 0;
  double x = 0;
  double y = 0;
  static FxPosKey fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const FxPosKey&) const = default;
};

struct FxScalarKey {
  double t = 0;
  double v = 0;
  static FxScalarKey fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const FxScalarKey&) const = default;
};

struct FxKeyframes {
  std::vector<FxPosKey> pos;
  std::vector<FxScalarKey> scale;
  std::vector<FxScalarKey> opacity;

  static FxKeyframes fromJson(const Json& j);
  Json toJson() const;
  bool isEmpty() const { return pos.empty() && scale.empty() && opacity.empty(); }
  // Values at clip-local time t: held before the first and after the last key; no keys give
  // 0 for positions and 1 for scale and opacity.
  double posX(double t) const;
  double posY(double t) const;
  double scaleAt(double t) const;
  double opacityAt(double t) const;
  bool operator==(const FxKeyframes&) const = default;
};

struct FxTransition {
  FxTransitionPreset preset = FxTransitionPreset::fade;
  double seconds = 0.2;
  std::string curve = "linear";
  std::optional<std::uint32_t> color;

  static FxTransition fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const FxTransition&) const = default;
};

struct FxInnerWorld {
  std::string sheet;
  std::string mask;
  double cx = 0, cy = 0, driftX = 0, driftY = 0, parallax = 0;

  static FxInnerWorld fromJson(const Json& j);
  Json toJson() const;
  bool operator==(const FxInnerWorld&) const = default;
};

// The default floor-burst layers of a particle clip.
const std::vector<std::string>& fxDefaultParticleLayers();

struct FxClip;

// Fields to replace in FxClip::copyWith. An unset field keeps the clip's value; `exit` and `inner`
// tell "keep" (unset) from "clear" (set to an empty optional).
struct FxClipChanges {
  std::optional<std::string> anchor;
  std::optional<std::string> blend;
  std::optional<std::vector<std::string>> colorRoles;
  std::optional<double> duration;
  std::optional<std::optional<FxTransition>> exit;
  std::optional<std::optional<FxInnerWorld>> inner;
  std::optional<FxKeyframes> keyframes;
  std::optional<bool> loop;
  std::optional<std::vector<std::string>> particleLayers;
  std::optional<int> priorityRel;
  std::optional<FxSizeRel> sizeRel;
  std::optional<double> start;
  std::optional<double> stepTime;
};

struct FxClip {
  FxClipKind kind = FxClipKind::sprite;
  double start = 0;
  double duration = 0;
  std::string anchor = "feet";
  std::optional<int> priorityRel;
  std::optional<int> priority;
  FxSizeRel sizeRel;
  std::optional<FxTransition> entrance;
  std::optional<FxTransition> exit;
  FxKeyframes keyframes;
  bool flipX = false;
  std::string space = "host";
  std::string blend = "normal";
  std::optional<std::string> sheet;
  double stepTime = 0.1;
  bool loop = false;
  FxSheetFormat format = FxSheetFormat::strip;
  std::optional<std::vector<double>> srcCrop;
  std::optional<double> cutBelow;
  std::optional<double> cutAbove;
  std::optional<std::string> ySort;
  int frameW = 0;
  int frameH = 0;
  int frameCount = 0;
  int frameFrom = 0;
  std::optional<FxInnerWorld> inner;
  std::optional<std::string> file;
  double gain = 1;
  std::optional<std::string> slot;
  std::optional<double> measuredDuration;
  std::optional<std::string> fxId;
  std::optional<double> nominalDuration;
  int count = 9;
  std::vector<std::uint32_t> colors;
  std::vector<std::string> colorRoles;
  std::string pose = "idle";
  double value = 1;
  std::string mode = "orbit";
  double gravity = 3;
  double drag = 4;
  std::vector<std::string> particleLayers = fxDefaultParticleLayers();
  std::string cardIcon;
  int cardRef = -1;
  std::string cardTitle;
  int cardRarity = 0;
  int cardType = 0;
  bool cardCombined = false;
  std::string target = "host";
  std::uint32_t color = 0xFFFFFFFFu;
  std::optional<std::string> colorRole;
  double opacityTo = 0.8;
  double seconds = 0.12;
  int repeat = 1;
  bool alternate = true;
  std::optional<std::string> ref;

  static FxClip fromJson(const Json& j);
  Json toJson() const;
  FxClip copyWith(const FxClipChanges& changes = {}) const;
  // The crop rectangle (x, y, w, h) when srcCrop has exactly four entries.
  bool hasCrop() const { return srcCrop && srcCrop->size() == 4; }
  double end() const { return start + duration; }
  bool operator==(const FxClip&) const = default;
};

struct FxTrack {
  std::string name;
  std::vector<FxClip> clips;

  static FxTrack fromJson(const Json& j);
  Json toJson() const;
  FxTrack copyWith(std::vector<FxClip> newClips) const { return {name, std::move(newClips)}; }
  bool operator==(const FxTrack&) const = default;
};

struct FxTimeline {
  std::string id;
  double duration = 0;
  std::vector<FxTrack> tracks;

  // Throws FxFormatError.
  static FxTimeline fromJson(const Json& j);
  Json toJson() const;
  FxTimeline copyWith(std::vector<FxTrack> newTracks,
                      std::optional<double> newDuration = std::nullopt) const {
    return {id, newDuration.value_or(duration), std::move(newTracks)};
  }
  bool operator==(const FxTimeline&) const = default;
};

// Colour from a JSON value: an integer as is; a text loses a leading "#", gets alpha FF when six
// digits remain and is parsed as hexadecimal; anything else gives the fallback.
std::uint32_t fxColorFromJson(const Json& value, std::uint32_t fallback = 0xFFFFFFFFu);

}  // namespace grivvet::fx
