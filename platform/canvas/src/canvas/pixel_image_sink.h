#pragma once
// PixelImageSink: hands an RGBA pixel buffer over to become an image, delivered on the next turn
// of the event loop. Effects that rebuild pixel images keep one sink each, so at most one
// conversion is pending per effect; a destroyed sink never delivers.

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace grivvet {

class PixelImageSink {
 public:
  // The image, or none when it could not be made (then the caller keeps what it had).
  using Done = std::function<void(std::optional<QImage>)>;

  PixelImageSink();
  ~PixelImageSink();
  PixelImageSink(const PixelImageSink&) = delete;
  PixelImageSink& operator=(const PixelImageSink&) = delete;

  bool pending() const;
  // Copies width x height pixels (red, green, blue, alpha bytes, rows packed) and delivers the
  // image later; false, with nothing started, while a conversion is pending.
  bool convert(const std::uint8_t* rgba, int width, int height, Done done);
  // Delivers an image the caller made itself (its own premultiplied buffer behind it, say) the
  // same way and on the same terms.
  bool deliver(QImage image, Done done);

  // Tests: every conversion from now on fails (delivers none) while set.
  static void setFailingForTests(bool failing);

 private:
  struct State;
  bool start(std::optional<QImage> made, Done done);
  std::shared_ptr<State> state_;
};

}  // namespace grivvet
