// Family "voices": the announcer's words, spoken by espeak-ng and made into an arcade announcer's
// voice: lowered in pitch, slightly driven, with a hall echo and a firm level.
#include "families.h"
#include "manifest.h"
#include "synth.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace artgen {

namespace {

std::vector<short>* gSink = nullptr;

int collect(short* wav, int count, espeak_EVENT*) {
  if (wav && gSink) gSink->insert(gSink->end(), wav, wav + count);
  return 0;
}

int engineRate() {
  static int rate = [] {
    const int r =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (r > 0) espeak_SetSynthCallback(collect);
    return r;
  }();
  return rate;
}

std::vector<float> speak(const std::string& text) {
  const int rate = engineRate();
  if (rate <= 0) throw std::runtime_error("espeak-ng could not start (missing voice data?)");
  espeak_VOICE voice{};
  voice.languages = "en-us";
  voice.gender = 1;
  if (espeak_SetVoiceByProperties(&voice) != EE_OK) espeak_SetVoiceByName("en");
  espeak_SetParameter(espeakRATE, 140, 0);
  espeak_SetParameter(espeakPITCH, 35, 0);
  espeak_SetParameter(espeakRANGE, 70, 0);
  espeak_SetParameter(espeakVOLUME, 120, 0);
  std::vector<short> pcm;
  gSink = &pcm;
  const espeak_ERROR err = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  gSink = nullptr;
  if (err != EE_OK || pcm.empty())
    throw std::runtime_error("espeak-ng said nothing for \"" + text + "\"");
  std::vector<float> out(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) out[i] = pcm[i] / 32768.0f;
  return out;
}

}  // namespace

void generateVoice(const AssetEntry& e, const GenContext&, const QString& out) {
  static std::mutex engine;  // one speech engine per process
  std::lock_guard lock(engine);
  const std::string text = e.text("text");
  if (text.empty()) throw std::runtime_error("voices: no text");
  const std::vector<float> dry = speak(text);
  const int inRate = engineRate(), outRate = 44100;
  // Pitch down by reading the speech a little slower than it was made (deeper, bigger).
  const double pitch = 0.86;
  const double step = double(inRate) / outRate * pitch;
  const size_t tail = size_t(outRate * 0.7);
  std::vector<float> wet(size_t(dry.size() / step) + tail, 0.0f);
  for (size_t i = 0; i * step + 1 < dry.size(); ++i) {
    const double pos = i * step;
    const size_t k = size_t(pos);
    const double f = pos - double(k);
    float v = float(dry[k] * (1 - f) + dry[k + 1] * f);
    v = std::tanh(2.2f * v) / std::tanh(2.2f);  // a little drive, like a stadium PA
    wet[i] = v;
  }
  // Hall echo: two taps, then a short ring.
  std::vector<float> mixed = wet;
  for (auto [delay, gain] : {std::pair{0.11, 0.38}, std::pair{0.23, 0.22}, std::pair{0.37, 0.12}}) {
    const size_t d = size_t(delay * outRate);
    for (size_t i = 0; i + d < mixed.size(); ++i) mixed[i + d] += wet[i] * float(gain);
  }
  float peak = 0;
  for (float v : mixed) peak = std::max(peak, std::abs(v));
  if (peak > 0)
    for (float& v : mixed) v *= 0.85f / peak;
  const size_t fade = 200;
  for (size_t i = 0; i < fade && i < mixed.size(); ++i) {
    mixed[i] *= float(i) / fade;
    mixed[mixed.size() - 1 - i] *= float(i) / fade;
  }
  saveAudio(mixed, outRate, out);
}

}  // namespace artgen
