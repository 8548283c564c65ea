#pragma once
// The base of the particle-mode renderers and the colour ramp they share. A renderer draws its
// field's particles as a pure function of the field's local time and each particle's index.

#include <cstdint>
#include <vector>

#include <qcoro/qcorotask.h>

class QPainter;

namespace grivvet::fx {

class ParticleField;

class ParticleRenderer {
 public:
  explicit ParticleRenderer(ParticleField* field) : field_(field) {}
  virtual ~ParticleRenderer() = default;

  virtual QCoro::Task<> onLoad();
  virtual void update(double dt) { (void)dt; }
  virtual void render(QPainter& painter) = 0;

  ParticleField* field() const { return field_; }
  double zoomComp() const;
  const std::vector<std::uint32_t>& colors() const;
  double radius() const;
  double loopSeconds() const;
  double localTime() const;
  // The field's colours after an opaque white head, kept between frames.
  const std::vector<std::uint32_t>& whiteHeadedColors();

 private:
  ParticleField* field_;
  std::vector<std::uint32_t> whiteHeadedFrom_, whiteHeaded_;
  bool whiteHeadedReady_ = false;
};

// The colour at position t of a ramp: opaque white for no colours, linear over the four channels.
std::uint32_t lerpPalette(const std::vector<std::uint32_t>& colors, double t);
// The same for the two colours a and b at a position f already in [0, 1].
std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, double f);

}  // namespace grivvet::fx
