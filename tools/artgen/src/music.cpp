// Family "music": simple looping chiptune themes (lead, arpeggio, bass, noise drums) and the
// worlds' ambience beds. Notes that ring past the end of a loop wrap to its start, so the loops
// join without a click.
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"
#include "synth.h"

#include <cmath>
#include <functional>
#include <stdexcept>

namespace artgen {

namespace {

constexpr int kMusicRate = 32000;

struct Style {
  double bpm = 120;
  bool minor = false;
  int bars = 8;
  // Also a switch: anything above 0 brings kicks and ticks scaled by it, but the backbeat noise
  // and the off-beat bass need at least 1, so "calm" at 0.5 has neither.
  double drums = 1;  // 0 none, 1 full
  double arp = 1;
  double leadAmp = 0.11;
};

// An unknown mood is not an error: it falls through every branch and keeps the defaults of Style.
Style styleFor(const std::string& mood) {
  Style s;
  if (mood == "heroic") {
    s.bpm = 118;
  } else if (mood == "calm") {
    s.bpm = 92;
    s.drums = 0.5;
    s.arp = 0.6;
  } else if (mood == "tense") {
    s.bpm = 128;
    s.minor = true;
  } else if (mood == "bright") {
    s.bpm = 126;
  } else if (mood == "sad") {
    s.bpm = 76;
    s.minor = true;
    s.drums = 0;
    s.arp = 0.5;
  } else if (mood == "battle") {
    s.bpm = 142;
    s.minor = true;
  }
  return s;
}

Note note(double start, double len, int midi, Wave w, double amp, double release,
          double duty = 0.5) {
  Note n;
  n.start = start;
  n.length = len;
  n.freq = noteFreq(midi);
  n.wave = w;
  n.amp = amp;
  n.release = release;
  n.duty = duty;
  return n;
}

// Key, progression, motif and rests are drawn from one generator in a fixed order, so adding,
// removing or moving a draw changes the tune a given seed produces.
Track compose(const Style& st, bool loop, Rng& rng) {
  // Four beats to the bar: at 120 bpm a beat is 0.5 s, a bar 2 s and eight bars 16 s.
  const double beat = 60.0 / st.bpm, bar = 4 * beat, length = st.bars * bar;
  // A one-shot theme gets 1.5 s after its last bar for the final notes to die away; a loop must
  // stay an exact number of bars.
  Track t(loop ? length : length + 1.5, kMusicRate, loop);
  const int root = 57 + rng.range(0, 7);
  const int major[] = {0, 2, 4, 5, 7, 9, 11}, minor[] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = st.minor ? minor : major;
  // Chord progressions by scale degree.
  const int progMajor[][4] = {{0, 4, 5, 3}, {0, 3, 4, 4}, {0, 5, 3, 4}};
  const int progMinor[][4] = {{0, 5, 2, 6}, {0, 3, 4, 0}, {0, 6, 5, 4}};
  // One range serves both tables, so they must keep the same number of rows.
  const int* prog = st.minor ? progMinor[rng.range(0, 2)] : progMajor[rng.range(0, 2)];
  auto degree = [&](int d, int octave) {
    // Degrees past 6 climb into the next octave: degree 9 in major at octave 0 is 12 + scale[2],
    // or root + 16.
    return root + 12 * (octave + d / 7) + scale[((d % 7) + 7) % 7];
  };

  // Melody motif: one bar of eighth-note steps, reused and varied.
  int motif[8];
  for (int& m : motif) m = rng.range(-1, 4);
  for (int b = 0; b < st.bars; ++b) {
    const int chord = prog[b % 4];
    const double t0 = b * bar;
    // Bass: root on the beats, octave jumps on the off-beats in busy styles.
    for (int k = 0; k < 4; ++k) {
      t.add(note(t0 + k * beat, beat * 0.55, degree(chord, -2), Wave::Triangle, 0.32, 0.05), rng);
      if (st.drums >= 1 && k % 2 == 1)
        t.add(note(t0 + k * beat + beat / 2, beat * 0.3, degree(chord, -1), Wave::Triangle, 0.22,
                   0.04),
              rng);
    }
    // Arpeggio: chord tones in sixteenths, quiet.
    if (st.arp > 0)
      for (int k = 0; k < 16; ++k) {
        // Steps of two scale degrees stack thirds into a triad: chord 4 gives degrees 4, 6 and 8.
        // The three-note pattern runs across the four-step beats and restarts with each bar.
        const int tone = chord + (k % 3) * 2;
        t.add(note(t0 + k * beat / 4, beat / 4 * 0.6, degree(tone, 0), Wave::Square, 0.045 * st.arp,
                   0.02, 0.125),
              rng);
      }
    // Lead: the motif over the chord; the last bar of each phrase resolves on a long note.
    const bool cadence = b % 4 == 3;
    // A cadence bar uses just the first two motif steps: one beat, then 2.5 beats starting on the
    // second, leaving half a beat of air before the next phrase.
    for (int k = 0; k < (cadence ? 2 : 8); ++k) {
      if (!cadence && rng.chance(0.18)) continue;
      // Over each four bars the motif is raised by 0, 1, 0 and 2 scale degrees, so it varies
      // without being redrawn.
      const int step = motif[k] + (b % 2 ? (b / 2 % 2 ? 2 : 1) : 0);
      const double len = cadence ? (k == 0 ? beat : beat * 2.5) : beat / 2 * 0.85;
      Note n = note(t0 + (cadence ? k * beat : k * beat / 2), len, degree(chord + step, 1),
                    Wave::Square, st.leadAmp, 0.06, 0.25);
      n.vibrato = cadence ? 0.2 : 0;
      t.add(n, rng);
    }
    // Drums.
    if (st.drums > 0)
      for (int k = 0; k < 8; ++k) {
        const double at = t0 + k * beat / 2;
        if (k % 4 == 0) {
          // The pitch 40 has no effect, as the drop from 150 to 45 set below replaces it.
          Note kick = note(at, 0.08, 40, Wave::Sine, 0.45 * st.drums, 0.05);
          kick.freq = 150;
          kick.freqEnd = 45;
          t.add(kick, rng);
        }
        // k counts eighths, so this lands on beats two and four, between the kicks on one and
        // three.
        if (st.drums >= 1 && k % 4 == 2) t.noise(at, 0.05, 0.35, 0.45, 0.001, 0.1, rng);
        t.noise(at, 0.01, 0.12 * st.drums, 0.9, 0.001, 0.02, rng);
      }
  }
  return t;
}

// Noise bed of the loop's exact length, whose seam is crossfaded; `level` shapes it over time and
// is periodic in the loop length.
void noiseBed(Track& t, double cutoff, double amp, const std::function<double(double)>& level,
              Rng& rng) {
  auto& s = t.samples();
  // The crossfade lasts half a second, and that many extra samples are generated past the loop's
  // end to feed it.
  const long n = long(s.size()), fade = t.rate() / 2;
  std::vector<float> raw(size_t(n + fade));
  double lp = 0, lp2 = 0;
  for (auto& v : raw) {
    // Two one-pole low-pass filters in series; cutoff is the share of the gap closed per sample,
    // not a frequency, and smaller values sound duller.
    lp += cutoff * (rng.range(-1.0, 1.0) - lp);
    lp2 += cutoff * (lp - lp2);
    v = float(lp2);
  }
  // At i = 0 the sample becomes raw[n], the natural successor of the loop's last sample raw[n -
  // 1], so the jump back to the start is continuous. The original start then fades in.
  for (long i = 0; i < fade; ++i) {
    const float g = float(i) / float(fade);
    raw[size_t(i)] = raw[size_t(i)] * g + raw[size_t(n + i)] * (1 - g);
  }
  // Heavier filtering leaves quieter noise, so the gain rises as cutoff falls: 0.04 gives amp *
  // 10, 0.01 gives amp * 20. The floor stops it growing without limit near zero.
  const double gain = amp / std::max(0.02, std::sqrt(cutoff)) * 2;
  // Adds to the track instead of overwriting it, so beds can be layered.
  for (long i = 0; i < n; ++i)
    s[size_t(i)] += float(raw[size_t(i)] * gain * level(double(i) / t.rate()));
}

Track ambience(const std::string& world, Rng& rng) {
  const double L = 8.0;
  Track t(L, kMusicRate, true);
  // The gain moves between 1 - depth and 1. Whole cycles make it equal at both ends of the loop;
  // the returned function copies its parameters because it outlives this call.
  auto swell = [L](double depth, int cycles, double phase) {
    return [=](double x) {
      return 1.0 - depth * (0.5 + 0.5 * std::sin(kTau * cycles * x / L + phase));
    };
  };
  auto chirps = [&](int count, int lo, int hi, double amp) {
    for (int i = 0; i < count; ++i) {
      const double at = rng.range(0.0, L);
      Note n = note(at, 0.06, rng.range(lo, hi), Wave::Sine, amp, 0.05);
      n.freqEnd = n.freq * rng.range(1.2, 1.6);
      t.add(n, rng);
      // Copied once the glide is set, so the repeat 0.1 s later has the same pitches.
      Note m = n;
      m.start += 0.1;
      t.add(m, rng);
    }
  };
  if (world == "city" || world == "city_street") {
    noiseBed(t, 0.02, 0.5, swell(0.3, 2, 0), rng);
    for (int i = 0; i < 2; ++i)
      t.add(note(rng.range(0.0, L), 0.4, 55 + rng.range(0, 3), Wave::Square, 0.04, 0.2, 0.5), rng);
  } else if (world == "forest" || world == "bamboo_garden" || world == "mushroom_grove") {
    noiseBed(t, 0.03, 0.35, swell(0.5, 1, 0.3), rng);
    chirps(world == "mushroom_grove" ? 3 : 6, 84, 96, 0.08);
  } else if (world == "desert" || world == "tundra" || world == "sky_temple" ||
             world == "graveyard") {
    noiseBed(t, 0.015, 0.6, swell(0.6, 2, 1.0), rng);
    noiseBed(t, 0.06, 0.15, swell(0.8, 3, 2.0), rng);
    if (world == "graveyard")
      for (int i = 0; i < 2; ++i) {
        // The second note ends 0.35 + 0.4 + 0.2 = 0.95 s after this start, release included, so
        // stopping at L - 1 keeps the whole call inside the loop.
        const double at = rng.range(0.0, L - 1);
        t.add(note(at, 0.25, 67, Wave::Sine, 0.12, 0.15), rng);
        t.add(note(at + 0.35, 0.4, 64, Wave::Sine, 0.12, 0.2), rng);
      }
  } else if (world == "dojo") {
    noiseBed(t, 0.01, 0.2, swell(0.2, 1, 0), rng);
    for (int i = 0; i < 4; ++i)
      t.add(note(rng.range(0.0, L), 0.03, 84 + 2 * rng.range(0, 5), Wave::Sine, 0.07, 1.2), rng);
  } else if (world == "foundry") {
    noiseBed(t, 0.02, 0.4, swell(0.3, 4, 0), rng);
    Note hum = note(0, L, 31, Wave::Triangle, 0.12, 0);
    // Rounds to a whole number of cycles per loop, so the wave meets itself at the seam: 48.9 Hz
    // over 8 s is 391.2 cycles, which becomes 391, or 48.875 Hz. Zero attack and release avoid a
    // dip there.
    hum.freq = std::round(hum.freq * L) / L;
    hum.attack = 0;
    t.add(hum, rng);
    for (int i = 0; i < 3; ++i) t.noise(rng.range(0.0, L), 0.02, 0.5, 0.7, 0.001, 0.2, rng);
  } else if (world == "swamp") {
    noiseBed(t, 0.02, 0.25, swell(0.3, 1, 0), rng);
    for (int i = 0; i < 5; ++i) {
      Note croak = note(rng.range(0.0, L), 0.12, 43, Wave::Square, 0.07, 0.05, 0.3);
      croak.freqEnd = croak.freq * 0.8;
      t.add(croak, rng);
    }
    for (int i = 0; i < 12; ++i)
      t.add(note(rng.range(0.0, L), 0.03, 100, Wave::Sine, 0.03, 0.02), rng);
  } else if (world == "crystal_cavern") {
    noiseBed(t, 0.01, 0.25, swell(0.2, 1, 0), rng);
    for (int i = 0; i < 6; ++i) {
      Note drip = note(rng.range(0.0, L), 0.02, 88 + rng.range(0, 7), Wave::Sine, 0.1, 0.15);
      drip.freqEnd = drip.freq * 1.5;
      t.add(drip, rng);
    }
    // Comes last so that the echo covers both the bed and the drips.
    t.echo(0.23, 0.4);
  } else if (world == "ghost_ship") {
    noiseBed(t, 0.025, 0.6, swell(0.7, 2, 0.0), rng);
    for (int i = 0; i < 2; ++i) {
      Note creak = note(rng.range(0.0, L), 0.5, 45, Wave::Saw, 0.03, 0.2);
      creak.freqEnd = creak.freq * 1.3;
      t.add(creak, rng);
    }
  } else if (world == "volcano") {
    noiseBed(t, 0.008, 0.7, swell(0.4, 2, 0), rng);
    for (int i = 0; i < 30; ++i) t.noise(rng.range(0.0, L), 0.004, 0.25, 0.8, 0.0005, 0.01, rng);
  } else {
    throw std::runtime_error("music: unknown world " + world);
  }
  return t;
}

}  // namespace

void generateMusic(const AssetEntry& e, const GenContext& ctx, const QString& out) {
  Rng rng(entrySeed(ctx, e));
  // Affects themes only; ambience is built as a loop whatever this says.
  const bool loop = e.flag("loop", true);
  if (e.kind == "ambient") {
    Track t = ambience(e.var("world"), rng);
    t.normalize(0.5);
    saveAudio(t.samples(), t.rate(), out);
    return;
  }
  if (e.kind != "theme" && e.kind != "battle")
    throw std::runtime_error("music: unknown kind " + e.kind);
  // The "battle" kind ignores any mood in the entry.
  const Style st = styleFor(e.kind == "battle" ? "battle" : e.text("mood", "heroic"));
  Track t = compose(st, loop, rng);
  t.normalize(0.45);
  // Only for one-shots: in a loop, faded edges would be heard as a gap at each repeat.
  if (!loop) t.fadeEdges(0.01);
  saveAudio(t.samples(), t.rate(), out);
}

}  // namespace artgen
