#pragma once
// One half (behind or in front of the host) of a particle clip: a positioned component at the
// clip's anchor point that hosts one particle renderer. The player sets its local time and facing
// every frame; the renderer draws everything as a pure function of them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/position_component.h"
#include "fx/ability_palette.h"

namespace grivvet::fx {

class ParticleRenderer;

class ParticleField : public PositionComponent {
 public:
  ParticleField(PositionComponent* source, std::string mode, bool frontHalf);
  ~ParticleField() override;

  QCoro::Task<> onLoad() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

  // 1 / stage zoom of the field's game; 1 without a game or a zoom above 0.
  double zoomComp() const;
  void setRenderer(std::unique_ptr<ParticleRenderer> renderer);
  ParticleRenderer* renderer() const { return renderer_.get(); }
  PositionComponent* source() const { return source_.get(); }
  double sourceWidth() const;
  double sourceHeight() const;

  int count = 9;
  std::vector<std::uint32_t> colors{0xFFFFFFFFu};
  double loopSeconds = 0;
  double localTime = 0;
  int facing = 1;
  bool clockwise = true;
  bool frontHalf;
  std::string mode;
  double value = 1;
  double gravity = 3;
  double drag = 4;
  std::vector<std::string> layers;
  AbilityPalette palette;
  std::string timelineId;

  bool hasLayer(const char* name) const;

 private:
  Component::Ref<PositionComponent> source_;
  std::unique_ptr<ParticleRenderer> renderer_;
};

}  // namespace grivvet::fx
