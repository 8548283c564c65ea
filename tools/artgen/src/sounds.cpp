// Family "sounds": short effects built from envelopes, chip oscillators, pitch sweeps and noise.
// Quiet on purpose (peaks well below full scale): they play often and over music.
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"
#include "synth.h"

#include <cmath>
#include <stdexcept>

namespace artgen {

namespace {

// Also reaches the saved audio, since generateSound passes the track's own rate to saveAudio.
constexpr int kRate = 44100;

using W = Wave;

// Fills a Note for Track::add. An f1 of 0 means a steady pitch, since add sweeps only towards a
// freqEnd above 0. The release comes after len, so a note sounds for len + release seconds; the
// attack keeps Note's default of 5 ms unless the caller changes it.
Note tone(double start, double len, double f0, double f1, W w, double amp, double release = 0.04,
          double duty = 0.5) {
  Note n;
  n.start = start;
  n.length = len;
  n.freq = f0;
  n.freqEnd = f1;
  n.wave = w;
  n.amp = amp;
  n.release = release;
  n.duty = duty;
  return n;
}

// Builds the sound of a kind; answers its length and peak level.
Track build(const std::string& kind, bool loop, Rng& rng) {
  auto make = [&](double seconds) { return Track(seconds, kRate, loop); };
  if (kind == "click") {
    Track t = make(0.09);
    t.add(tone(0, 0.02, 1800, 900, W::Square, 0.5, 0.03, 0.25), rng);
    t.noise(0, 0.01, 0.3, 0.6, 0.001, 0.02, rng);
    return t;
  }
  if (kind == "tick" || kind == "tick_high") {
    Track t = make(0.06);
    t.add(tone(0, 0.015, kind == "tick" ? 1200 : 2000, 0, W::Square, 0.4, 0.03, 0.25), rng);
    return t;
  }
  if (kind == "pop") {
    Track t = make(0.15);
    t.add(tone(0, 0.07, 300, 900, W::Sine, 0.7, 0.05), rng);
    return t;
  }
  if (kind == "chime" || kind == "chime_soft" || kind == "chime_up") {
    Track t = make(0.7);
    // chime and chime_soft play the first two steps, chime_up all four: MIDI 79, 83, 86 and 91.
    // Its last note starts at 0.24 s and runs for 0.47 s, which uses up the whole 0.7 s track.
    const int base = kind == "chime_soft" ? 76 : 79;
    const int steps[] = {0, 4, 7, 12};
    for (int i = 0; i < (kind == "chime_up" ? 4 : 2); ++i) {
      Note n = tone(i * 0.08, 0.12, noteFreq(base + steps[i]), 0,
                    kind == "chime_soft" ? W::Sine : W::Triangle, 0.45, 0.35);
      t.add(n, rng);
      t.add(tone(i * 0.08, 0.1, noteFreq(base + steps[i] + 12), 0, W::Sine, 0.12, 0.3), rng);
    }
    return t;
  }
  if (kind == "arpeggio_up" || kind == "fanfare" || kind == "power_up") {
    const bool fan = kind == "fanfare";
    Track t = make(fan ? 2.2 : 0.9);
    const int seq[] = {60, 64, 67, 72, 76, 79};
    // n may not exceed the six entries of seq. The fanfare takes the first four as written; the
    // others are raised by 7, so arpeggio_up plays 67, 71, 74, 79 and 83. The triangle stays an
    // octave under the square either way (0 and -12, or 7 and -5).
    const int n = kind == "power_up" ? 6 : (fan ? 4 : 5);
    const double step = fan ? 0.16 : 0.07;
    for (int i = 0; i < n; ++i) {
      t.add(tone(i * step, step * 0.9, noteFreq(seq[i] + (fan ? 0 : 7)), 0, W::Square, 0.28, 0.08,
                 0.25),
            rng);
      t.add(tone(i * step, step * 0.9, noteFreq(seq[i] + (fan ? -12 : -5)), 0, W::Triangle, 0.25,
                 0.08),
            rng);
    }
    if (fan) {
      // Held final chord.
      for (int k : {72, 76, 79}) {
        // The chord starts where the run stops, at 4 x 0.16 = 0.64 s, and lasts 1.0 + 0.5 s, so it
        // ends at 2.14 s, inside the 2.2 s track.
        Note nt = tone(n * step, 1.0, noteFreq(k), 0, W::Square, 0.16, 0.5, 0.25);
        nt.vibrato = 0.15;
        t.add(nt, rng);
      }
      t.add(tone(n * step, 1.0, noteFreq(48), 0, W::Triangle, 0.35, 0.5), rng);
    }
    return t;
  }
  if (kind == "whoosh" || kind == "whoosh_soft" || kind == "whoosh_up") {
    Track t = make(0.35);
    const double amp = kind == "whoosh_soft" ? 0.5 : 0.9;
    t.noise(0, 0.12, amp, kind == "whoosh_up" ? 0.25 : 0.12, 0.08, 0.15, rng);
    t.add(tone(0, 0.2, kind == "whoosh_up" ? 300 : 500, kind == "whoosh_up" ? 900 : 200, W::Sine,
               0.12, 0.1),
          rng);
    return t;
  }
  if (kind == "clank" || kind == "clank_up") {
    Track t = make(0.4);
    t.noise(0, 0.02, 0.8, 0.7, 0.001, 0.05, rng);
    // The two squares stand in no simple ratio (2150 / 1400 is about 1.54), so they clash like
    // struck metal rather than blend into one note.
    t.add(tone(0, 0.03, 1400, 0, W::Square, 0.25, 0.25, 0.3), rng);
    t.add(tone(0, 0.03, 2150, 0, W::Square, 0.15, 0.2, 0.3), rng);
    if (kind == "clank_up") t.add(tone(0.08, 0.12, 400, 800, W::Triangle, 0.3, 0.08), rng);
    return t;
  }
  if (kind == "hit" || kind == "hit_heavy") {
    const bool heavy = kind == "hit_heavy";
    Track t = make(heavy ? 0.5 : 0.25);
    t.noise(0, heavy ? 0.06 : 0.03, 1.0, heavy ? 0.3 : 0.5, 0.001, heavy ? 0.25 : 0.1, rng);
    t.add(tone(0, heavy ? 0.15 : 0.06, heavy ? 160 : 260, heavy ? 45 : 90, W::Sine, 0.8, 0.08),
          rng);
    return t;
  }
  if (kind == "explosion") {
    Track t = make(1.2);
    t.noise(0, 0.2, 1.0, 0.08, 0.002, 0.9, rng);
    t.add(tone(0, 0.4, 120, 30, W::Sine, 0.8, 0.4), rng);
    // Wave::Noise takes the pitch as the rate of new random values: at 90 Hz each is held for
    // 44100 / 90 = 490 samples. Track::add treats less than 50 Hz as 50, so the noise stops
    // getting coarser near the end of this sweep.
    t.add(tone(0, 0.3, 90, 40, W::Noise, 0.3, 0.5), rng);
    return t;
  }
  if (kind == "rumble" || kind == "rumble_up") {
    Track t = make(0.8);
    t.noise(0, 0.4, 0.7, 0.05, 0.1, 0.3, rng);
    t.add(tone(0, 0.5, kind == "rumble_up" ? 80 : 110, kind == "rumble_up" ? 220 : 60, W::Triangle,
               0.5, 0.25),
          rng);
    return t;
  }
  if (kind == "shimmer" || kind == "sparkle") {
    Track t = make(0.8);
    // Steps of 5 wrapped at 12 jump about inside one octave without a repeat: 84, 89, 94, 87, 92,
    // 85, 90, 95.
    for (int i = 0; i < 8; ++i)
      t.add(tone(i * 0.05, 0.04, noteFreq(84 + (i * 5) % 12), 0, W::Sine, 0.3, 0.2), rng);
    if (kind == "shimmer") t.add(tone(0, 0.5, 400, 800, W::Triangle, 0.2, 0.2), rng);
    return t;
  }
  if (kind == "summon") {
    Track t = make(0.9);
    t.add(tone(0, 0.5, 200, 600, W::Square, 0.2, 0.3, 0.125), rng);
    t.noise(0.1, 0.3, 0.4, 0.2, 0.1, 0.3, rng);
    return t;
  }
  if (kind == "zap") {
    Track t = make(0.3);
    t.add(tone(0, 0.15, 1600, 200, W::Square, 0.3, 0.05, 0.3), rng);
    t.noise(0, 0.05, 0.4, 0.5, 0.001, 0.1, rng);
    return t;
  }
  if (kind == "ping") {
    Track t = make(0.6);
    t.add(tone(0, 0.03, 2600, 0, W::Sine, 0.5, 0.5), rng);
    t.add(tone(0, 0.03, 3900, 0, W::Sine, 0.2, 0.35), rng);
    return t;
  }
  if (kind == "shatter") {
    Track t = make(0.7);
    t.noise(0, 0.05, 0.9, 0.8, 0.001, 0.4, rng);
    for (int i = 0; i < 6; ++i)
      t.add(tone(i * 0.03, 0.02, rng.range(2000.0, 4000.0), 0, W::Sine, 0.2, 0.2), rng);
    return t;
  }
  if (kind == "fizzle") {
    Track t = make(0.6);
    t.add(tone(0, 0.4, 500, 120, W::Square, 0.25, 0.1, 0.5), rng);
    t.noise(0, 0.3, 0.3, 0.3, 0.01, 0.2, rng);
    return t;
  }
  if (kind == "coins") {
    Track t = make(0.6);
    for (int i = 0; i < 3; ++i) {
      t.add(tone(i * 0.07, 0.05, noteFreq(88), 0, W::Square, 0.2, 0.1, 0.25), rng);
      t.add(tone(i * 0.07 + 0.05, 0.08, noteFreq(93), 0, W::Square, 0.2, 0.15, 0.25), rng);
    }
    return t;
  }
  if (kind == "chest") {
    Track t = make(1.0);
    t.add(tone(0, 0.15, 120, 200, W::Saw, 0.2, 0.05), rng);
    // Five notes climb by 3 semitones each from 0.2 s on, the moment the saw has faded out (0.15 +
    // 0.05).
    for (int i = 0; i < 5; ++i)
      t.add(tone(0.2 + i * 0.06, 0.08, noteFreq(76 + i * 3), 0, W::Triangle, 0.3, 0.25), rng);
    return t;
  }
  if (kind == "thud_down") {
    Track t = make(0.9);
    t.add(tone(0, 0.5, 300, 60, W::Triangle, 0.6, 0.2), rng);
    t.noise(0.45, 0.05, 0.8, 0.1, 0.001, 0.3, rng);
    return t;
  }
  if (kind == "drone") {
    // A soft, low hum that loops seamlessly (notes wrap around the loop).
    Track t = make(4.0);
    for (int k : {36, 43, 48}) {
      // Whole cycles per loop, so the seam is continuous.
      Note n = tone(0, 4.0, std::round(noteFreq(k) * 4.0) / 4.0, 0, W::Triangle, 0.2, 0.0);
      // The note fills the loop exactly, so the default 5 ms attack would leave a dip at the seam
      // on every turn. As an example of the rounding, MIDI 36 is 65.41 Hz, or 261.6 cycles in 4 s;
      // it becomes 65.5 Hz, exactly 262.
      n.attack = 0.0;
      t.add(n, rng);
    }
    return t;
  }
  if (kind == "crackle") {
    // A fire bed: crackling pops scattered over the loop (those at the end wrap to the start)
    // over a faint low hum of whole cycles, so the seam stays continuous.
    Track t = make(2.0);
    for (int i = 0; i < 28; ++i)
      t.noise(rng.range(0.0, 2.0), rng.range(0.01, 0.04), rng.range(0.3, 0.9), rng.range(0.3, 0.8),
              0.001, 0.02, rng);
    // 55 Hz over 2 s makes 110 whole cycles; a new pitch or track length must keep that product
    // whole.
    Note n = tone(0, 2.0, 55, 0, W::Triangle, 0.08, 0.0);
    n.attack = 0.0;
    t.add(n, rng);
    return t;
  }
  throw std::runtime_error("sounds: unknown kind " + kind);
}

}  // namespace

// Builds the sound with a generator seeded for the entry, sets its level, then saves it. An
// unknown kind throws in build, before anything is written.
void generateSound(const AssetEntry& e, const GenContext& ctx, const QString& out) {
  Rng rng(entrySeed(ctx, e));
  const bool loop = e.flag("loop", false);
  Track t = build(e.kind, loop, rng);
  // The loudest sample is brought to this level, so the amps in build set only the balance within
  // a sound.
  t.normalize(loop ? 0.35 : 0.6);
  // On a loop, the fade would be heard as a gap at each turn.
  if (!loop) t.fadeEdges(0.004);
  saveAudio(t.samples(), t.rate(), out);
}

}  // namespace artgen
