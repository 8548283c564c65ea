#pragma once
// FireAuraGlow: pixel flames that hug the silhouette of a fighter's current body frame, grown on
// a texel grid of one texel per source pixel from the frame's glow mask and drawn as one image
// through the body sprite's transform. It catches in a noisy spread, follows the animation, may
// lean its flames away from the body's motion, and goes out the same way before it ends.

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "canvas/pixel_image_sink.h"
#include "engine/component.h"
#include "fx/fire/fire_model_tint.h"
#include "fx/fire/fire_texel_toolkit.h"

namespace grivvet {
class SpriteAnimationGroupBase;
}
namespace grivvet::fx {
struct GlowMask;
}

namespace grivvet::game {

class FireAuraGlow : public Component {
 public:
  struct Options {
    bool dynamic = false;
    std::function<bool()> isActive;
    FireRecolor recolor;
  };
  // Rim-light colours of the body edge: its outer ring and the ring inside it.
  static constexpr std::uint32_t kOuterRing = 0xFFFFD25Eu;
  static constexpr std::uint32_t kInnerRing = 0x8CFFF1B8u;

  FireAuraGlow(SpriteAnimationGroupBase* body, double duration, Options options);
  FireAuraGlow(SpriteAnimationGroupBase* body, double duration)
      : FireAuraGlow(body, duration, Options{}) {}
  // Hands its frames, cleared, to the next aura of the same grid.
  ~FireAuraGlow() override;
  // How many masks' plans are kept, and their bytes, and the bounds of both.
  static constexpr std::size_t kKeptPlanCount = 192;
  static constexpr std::size_t kKeptPlanBytes = std::size_t(40) << 20;
  static std::size_t keptPlans();
  static std::size_t keptPlanBytes();
  // Makes and keeps a mask's plan ahead of the auras that show it (a battle's load, for the
  // fighters' frames) while both bounds leave room, and two auras' frames of its grid; answers
  // whether a plan was made now.
  static bool warmPlan(const std::shared_ptr<const fx::GlowMask>& mask);
  // Frames an aura made for want of kept ones, since the start; tests start from none kept.
  static long framesMade();
  static void dropKeptFrames();
  // Plans made for masks that had none kept, since the start.
  static long plansMadeForNewMasks();
  // Lets go of every kept plan and remembered mask, as at the start (auras keep the plans they
  // hold). For tests that measure the kept plans from a known start.
  static void forgetKeptPlans();
  // Room for leaning auras' fields, mapped and faulted in now (a battle whose auras lean, at its
  // load): a field made mid-cast would fault in its fresh pages in a shown frame. Fields beyond
  // it come from the heap. While one is mapped, later calls do nothing.
  static constexpr std::size_t kFieldStoreBytes = std::size_t(16) << 20;
  static void reserveFieldStore();
  static std::size_t fieldStoreBytes();
  static std::size_t fieldStoreFreeBytes();
  // Kept plans let go of their fields, and the store goes with the last field in it (the last
  // battle closed: the next whose auras lean maps it again).
  static void dropFields();

  void update(double dt) override;
  void render(QPainter& painter) override;
  void onRemove() override;

  double age() const { return age_; }
  std::optional<double> stopTime() const { return stopTime_; }
  double end() const { return stopTime_ ? *stopTime_ : duration_; }
  double leanX() const { return leanX_; }
  double leanY() const { return leanY_; }
  bool busy() const { return sink_.pending(); }
  // The image drawn now (null before the first arrives) and its grid geometry.
  const QImage& image() const { return image_; }
  int imageCells() const { return imageN_; }
  int imageSidePad() const { return imageB_; }
  int imageTopPad() const { return imageC_; }

  // Grid geometry of a mask of n cells a side.
  struct Geometry {
    int n, b, c, W, H, margin;
  };
  static Geometry geometryFor(int n);

 private:
  // What a build reads of one mask: the work window, the flame plan and, once an aura leant on
  // it, the window's distances and runs. They follow from the mask alone, so each mask's is made
  // once and shared (planFor); a plan made without the field holds about a quarter of the bytes,
  // so many more masks keep theirs.
  struct Plan;
  static std::shared_ptr<const Plan> planFor(const std::shared_ptr<const fx::GlowMask>& mask,
                                             bool withField);
  // `flameOf`: a plan of the same mask made without the field, whose flame and rings are taken
  // rather than found again.
  static std::unique_ptr<Plan> buildPlan(const fx::GlowMask& mask, bool withField,
                                         const Plan* flameOf = nullptr);
  // `distance` and `flags`: the whole grid's field.
  static void planFlame(Plan& plan, const fx::GlowMask& mask, const float* distance,
                        const std::uint8_t* flags);

  // Takes kept clear frames of this layout (a first build's, before any image).
  bool takeKeptBuffers(std::size_t cells, int W);
  void trackMotion(double dt);
  void buildDistance();
  void buildFlame();
  double noise(int x, int y) const;
  double caught(int x, int y) const;
  bool rimLit(int x, int y, double strength) const;

  Component::Ref<SpriteAnimationGroupBase> body_;
  double duration_;
  Options options_;

  double age_ = 0;
  std::optional<double> stopTime_;
  std::optional<double> ignitionStart_;
  std::shared_ptr<const fx::GlowMask> mask_;
  double buildTimer_ = 1;
  bool distanceReady_ = false;
  int stepsThisFrame_ = 0;

  // Two premultiplied frames: the image drawn now shows one while a build writes the other.
  // Each remembers the work window its last build wrote, which is all a rebuild must clear.
  struct Frame {
    std::vector<std::uint32_t> pixels;
    int w = 0, x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  };
  std::array<Frame, 2> frames_;
  int back_ = 0;
  // The mask the plan was taken for.
  std::shared_ptr<const fx::GlowMask> distanceMask_;
  std::shared_ptr<const Plan> plan_;
  std::vector<std::array<FireNoiseAxis, 2>> noiseColumns_, noiseRows_;
  // The even noise rows split by field (each lattice's row offsets and fraction), and one
  // column's samples down them: the noise, and lattice 42's part of it.
  std::array<std::vector<std::int32_t>, 2> evenRowTop_, evenRowBottom_;
  std::array<std::vector<double>, 2> evenRowFraction_;
  std::vector<double> columnNoise_, columnNoise42_;
  // The noise columns and rows, and catch rows, as lattice cells and fractions (the four-lane
  // reads of a leaning build and of a partial build's rim).
  std::array<std::vector<std::int32_t>, 2> noiseColumnCells_, noiseRowCells_;
  std::array<std::vector<double>, 2> noiseColumnFractions_, noiseRowFractions_;
  std::vector<std::int32_t> catchRowCells_;
  std::vector<double> catchRowFractions_;
  // The catch noise's columns and rows over the work window (it does not move with time).
  std::vector<FireNoiseAxis> catchColumns_, catchRows_;
  int windowX0_ = 0, windowY0_ = 0;
  Geometry geo_{};

  // The build's ignition values, read by the noise and catch functions.
  double phaseA_ = 0, phaseB_ = 0, reveal_ = 1;
  bool partial_ = false;

  PixelImageSink sink_;
  QImage image_;
  int imageN_ = 0, imageB_ = 0, imageC_ = 0, imageW_ = 0, imageH_ = 0;

  bool hasPosition_ = false;
  double lastX_ = 0, lastY_ = 0, vx_ = 0, vy_ = 0, leanX_ = 0, leanY_ = 0;
};

}  // namespace grivvet::game
