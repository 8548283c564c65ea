/*
 * Pins down how timeline JSON becomes clips, keyframes and colours, and how it is written back.
 * Reading is lenient about unknown names and absent fields but throws FxFormatError for wrongly
 * typed values, and one bad clip rejects its whole timeline. Writing is selective: the kind of a
 * clip, and for particles its mode, decides which fields appear, so a round trip keeps only the
 * fields that belong to the kind. The remaining tests cover interpolation between keyframes and
 * copying a clip with changes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fx/timeline/fx_timeline.h"

using namespace grivvet::fx;

namespace {
// Parses a clip on its own, without the id and duration that a surrounding timeline must have.
FxClip clip(const char* text) {
  return FxClip::fromJson(Json::parse(text));
}
}  // namespace

TEST(FxTimelineJson, ClipWithOnlyATypeReadsAsDefaults) {
  const FxClip c = clip(R"({"type": "sprite"})");
  EXPECT_EQ(c.kind, FxClipKind::sprite);
  EXPECT_EQ(c.start, 0);
  EXPECT_EQ(c.duration, 0);
  EXPECT_EQ(c.anchor, "feet");
  EXPECT_EQ(c.sizeRel, (FxSizeRel{1, 1}));
  EXPECT_TRUE(c.keyframes.isEmpty());
  EXPECT_EQ(c.space, "host");
  EXPECT_EQ(c.blend, "normal");
  EXPECT_EQ(c.format, FxSheetFormat::strip);
  EXPECT_EQ(c.stepTime, 0.1);
  EXPECT_EQ(c.count, 9);
  EXPECT_EQ(c.value, 1);
  EXPECT_EQ(c.mode, "orbit");
  EXPECT_EQ(c.gravity, 3);
  EXPECT_EQ(c.drag, 4);
  EXPECT_EQ(c.target, "host");
  EXPECT_EQ(c.color, 0xFFFFFFFFu);
  EXPECT_EQ(c.opacityTo, 0.8);
  EXPECT_EQ(c.seconds, 0.12);
  EXPECT_EQ(c.repeat, 1);
  EXPECT_TRUE(c.alternate);
  EXPECT_EQ(c.cardRef, -1);
  EXPECT_EQ(c.particleLayers, fxDefaultParticleLayers());
  // These fields are optional, so a reader can tell "not given" from a given zero or empty value;
  // the fields above receive concrete defaults instead.
  EXPECT_FALSE(c.priorityRel || c.priority || c.entrance || c.exit || c.sheet || c.ref);
  // Null counts as absent; the empty object is the same clip.
  EXPECT_EQ(clip(R"({"type": "sprite", "start": null, "anchor": null, "sizeRel": null})"), c);
  EXPECT_EQ(clip("{}"), c);
}

TEST(FxTimelineJson, TolerantNamesAndValues) {
  // An unknown name falls back to a fixed choice instead of failing: sprite for the type, strip
  // for the format and fade for a transition preset.
  EXPECT_EQ(clip(R"({"type": "laser"})").kind, FxClipKind::sprite);
  EXPECT_EQ(clip(R"({"type": "card"})").kind, FxClipKind::card);
  EXPECT_EQ(clip(R"({"format": "grid8x8"})").format, FxSheetFormat::strip);
  EXPECT_EQ(clip(R"({"format": "grid4x4"})").format, FxSheetFormat::grid4x4);
  EXPECT_EQ(clip(R"({"entrance": {"preset": "wobble"}})").entrance->preset,
            FxTransitionPreset::fade);
  EXPECT_EQ(clip(R"({"exit": {"preset": "dissolve_up"}})").exit->preset,
            FxTransitionPreset::dissolveUp);
  // An inner value that is not an object counts as absent. An object without its mask is stricter
  // and throws, as the list of bad values below shows.
  EXPECT_FALSE(clip(R"({"inner": 5})").inner);
  // Anything but a list gives the default layers, while inside a list a number is turned into
  // text, so 3 becomes "3".
  EXPECT_EQ(clip(R"({"layers": "glow"})").particleLayers, fxDefaultParticleLayers());
  EXPECT_EQ(clip(R"({"layers": ["glow", 3]})").particleLayers,
            (std::vector<std::string>{"glow", "3"}));
  // Fractions are cut towards zero, not rounded down: 4.9 gives 4 and -2.7 gives -2, where a floor
  // would give -3.
  EXPECT_EQ(clip(R"({"count": 4.9, "repeat": -2.7})").count, 4);
  EXPECT_EQ(clip(R"({"count": 4.9, "repeat": -2.7})").repeat, -2);
  // Three numbers are too few for a crop and leave the clip without one. A list with a non-number
  // in it is an error instead.
  EXPECT_FALSE(clip(R"({"srcCrop": [1, 2, 3]})").hasCrop());
  EXPECT_TRUE(clip(R"({"srcCrop": [1, 2, 3, 4]})").hasCrop());
}

TEST(FxTimelineJson, Colours) {
  // Each text is raw JSON, so the inner quotes make it a string. Six hex digits gain an opaque FF
  // alpha, eight carry their alpha first, and the leading # is optional. A number is taken as the
  // complete ARGB value, and anything unreadable becomes opaque white.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {R"("#40FF00")", 0xFF40FF00u},   {R"("40FF00")", 0xFF40FF00u},
      {R"("#8040FF00")", 0x8040FF00u}, {R"("8040ff00")", 0x8040FF00u},
      {R"("orange")", 0xFFFFFFFFu},    {"16711680", 0x00FF0000u},  // no alpha bits: transparent
      {"true", 0xFFFFFFFFu},           {"[1]", 0xFFFFFFFFu}};
  for (auto [text, want] : cases) {
    EXPECT_EQ(fxColorFromJson(Json::parse(text)), want) << text;
    EXPECT_EQ(clip((std::string(R"({"color": )") + text + "}").c_str()).color, want) << text;
  }
  // List elements follow the same rules one by one: the hex string gains its alpha, the bare 5
  // stays 5.
  EXPECT_EQ(clip(R"({"colors": ["#102030", 5]})").colors,
            (std::vector<std::uint32_t>{0xFF102030u, 5u}));
}

TEST(FxTimelineJson, BadValuesRejectTheWholeTimeline) {
  // Each entry breaks one rule and is otherwise acceptable, so a throw can be tied to that rule.
  // The entrance entry shows a difference between colours: a clip accepts "#FF0000", a transition
  // does not and needs a number.
  const char* bad[] = {
      R"({"duration": 1})",                            // no id
      R"({"id": "a"})",                                // no duration
      R"({"id": 3, "duration": 1})",                   // id not text
      R"({"id": "a", "duration": "1"})",               // duration not number
      R"({"id": "a", "duration": 1, "tracks": {}})",   // tracks not a list
      R"({"id": "a", "duration": 1, "tracks": [3]})",  // track not an object
      R"({"id": "a", "duration": 1, "tracks": [{"clips": [{"start": "0"}]}]})",
      R"({"id": "a", "duration": 1, "tracks": [{"clips": [{"loop": 1}]}]})",
      R"({"id": "a", "duration": 1, "tracks": [{"clips": [{"sheet": 4}]}]})",
      R"({"id": "a", "duration": 1, "tracks": [{"clips": [{"sizeRel": [1, 1]}]}]})",
      R"({"id": "a", "duration": 1, "tracks": [{"clips": [{"srcCrop": [1, "2", 3, 4]}]}]})",
      R"({"id": "a", "duration": 1, "tracks": [{"clips": [{"keyframes": {"pos": [{"x": 1}]}}]}]})",
      R"({"id": "a", "duration": 1, "tracks": [{"clips": [{"keyframes": {"scale": [{"t": 1}]}}]}]})",
      R"({"id": "a", "duration": 1, "tracks": [{"clips": [{"entrance": {"color": "#FF0000"}}]}]})",
      R"({"id": "a", "duration": 1, "tracks": [{"clips": [{"inner": {"sheet": "x"}}]}]})",
  };
  for (const char* text : bad)
    EXPECT_THROW(FxTimeline::fromJson(Json::parse(text)), FxFormatError) << text;
  EXPECT_THROW(FxTimeline::fromJson(Json::parse("[1]")), FxFormatError);
  // Unknown keys are ignored, and a missing track list reads as empty.
  const auto ok = FxTimeline::fromJson(Json::parse(R"({"id": "a", "duration": 1, "extra": 5})"));
  EXPECT_TRUE(ok.tracks.empty());
}

TEST(FxTimelineJson, KeyframeEvaluation) {
  // The first position key has no y, which reads as 0, so halfway to the second key posY is 0 + (4
  // - 0) x 0.5 = 2. Times outside the keys take the value of the nearest end key.
  const FxKeyframes k = FxKeyframes::fromJson(Json::parse(
      R"({"pos": [{"t": 0, "x": 0}, {"t": 1, "x": 2, "y": 4}],
            "scale": [{"t": 0.5, "v": 1}, {"t": 0.5, "v": 3}, {"t": 1, "v": 5}],
            "opacity": [{"t": 0.2, "v": 0.4}]})"));
  EXPECT_DOUBLE_EQ(k.posX(0.5), 1);
  EXPECT_DOUBLE_EQ(k.posY(0.5), 2);
  EXPECT_DOUBLE_EQ(k.posX(-1), 0);
  EXPECT_DOUBLE_EQ(k.posX(3), 2);
  EXPECT_DOUBLE_EQ(k.scaleAt(0.5), 1);  // not after the first key
  // Two keys share t = 0.5, making a jump. Past it the later one counts: 0.75 lies halfway from 3
  // to 5, giving 4.
  EXPECT_DOUBLE_EQ(k.scaleAt(0.75), 4);
  EXPECT_DOUBLE_EQ(k.opacityAt(0), 0.4);  // a single key holds everywhere
  EXPECT_DOUBLE_EQ(k.opacityAt(9), 0.4);
  // With no keys the results are neutral: no offset, full scale and full opacity.
  const FxKeyframes none;
  EXPECT_EQ(none.posX(1), 0);
  EXPECT_EQ(none.scaleAt(1), 1);
  EXPECT_EQ(none.opacityAt(1), 1);
  // Keys out of order are not sorted: the first pair in list order that brackets t wins.
  const FxKeyframes shuffled = FxKeyframes::fromJson(Json::parse(
      R"({"scale": [{"t": 0, "v": 1}, {"t": 2, "v": 2}, {"t": 1, "v": 3}, {"t": 3, "v": 4}]})"));
  // 1.5 falls between the first two keys, t 0 and t 2, so the result is 1 + 1.5 / 2 = 1.75. The
  // last pair, t 1 and t 3, also brackets it and would give 3.25, but comes later in the list.
  EXPECT_DOUBLE_EQ(shuffled.scaleAt(1.5), 1.75);
}

TEST(FxTimelineJson, RefFallsBackToTimelineId) {
  // timelineId is an alternative spelling that is read only when ref is absent. The writer emits
  // ref, so exporting converts the older key.
  EXPECT_EQ(clip(R"({"type": "timelineRef", "timelineId": "x"})").ref, "x");
  EXPECT_EQ(clip(R"({"type": "timelineRef", "timelineId": "x", "ref": "y"})").ref, "y");
  EXPECT_EQ(clip(R"({"type": "timelineRef", "timelineId": "x"})").toJson()["ref"], "x");
}

TEST(FxTimelineJson, ExportWritesKindFieldsOnly) {
  // Orbit mode drops value and gravity although the input sets them, while count is written with
  // its default of 9 although the input omits it.
  Json orbit = clip(R"({"type": "particle", "mode": "orbit", "value": 3, "gravity": 1})").toJson();
  EXPECT_FALSE(orbit.contains("value") || orbit.contains("gravity") || orbit.contains("drag"));
  EXPECT_EQ(orbit["count"], 9);
  Json debris = clip(R"({"type": "particle", "mode": "debris"})").toJson();
  // Debris keeps value and gravity but not drag; the mode matters as well as the kind.
  EXPECT_TRUE(debris.contains("value") && debris.contains("gravity"));
  EXPECT_FALSE(debris.contains("drag"));
  EXPECT_FALSE(clip(R"({"type": "camera", "value": 2})").toJson().contains("value"));
  EXPECT_FALSE(clip(R"({"type": "sprite", "format": "grid4x4"})").toJson().contains("format"));
  // Key order of the writer.
  Json anim =
      clip(R"({"type": "spriteAnim", "sheet": "s", "priority": 3, "flipX": true})").toJson();
  // Iteration reflects writing order, so Json must be a type that keeps insertion order. Note
  // which defaults still appear: start, duration, stepTime, loop and format are written, while
  // space, blend and the unset optional fields are not.
  std::vector<std::string> keys;
  for (auto it = anim.begin(); it != anim.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"type", "start", "duration", "anchor", "priority", "sizeRel",
                                      "flipX", "sheet", "stepTime", "loop", "format"}));
  // Layers equal to the default list are not written.
  EXPECT_FALSE(clip(R"({"type": "beam"})").toJson().contains("layers"));
  EXPECT_EQ(clip(R"({"type": "beam", "layers": ["fireModel"]})").toJson()["layers"][0],
            "fireModel");
}

TEST(FxTimelineJson, EveryKindSurvivesWriteAndRead) {
  // Each clip sets only fields that its kind writes; adding a foreign one, such as value on the
  // camera, would make the comparison after the round trip fail. Transition colours are plain
  // numbers here: 4278190335 is 0xFF0000FF.
  const char* text = R"({"id": "all_kinds", "duration": 2.5, "tracks": [
      {"name": "a", "clips": [
        {"type": "sprite", "start": 0.1, "duration": 0.5, "anchor": "head", "priorityRel": 2,
         "sizeRel": {"w": 0.5, "h": 2}, "entrance": {"preset": "scale_pop", "seconds": 0.1,
         "curve": "easeOut", "color": 4278190335}, "exit": {"preset": "dissolve_left"},
         "keyframes": {"pos": [{"t": 0, "x": 0.1, "y": -0.2}], "scale": [{"t": 0, "v": 2}],
         "opacity": [{"t": 0.3, "v": 0}]}, "flipX": true, "space": "world", "blend": "additive",
         "sheet": "spark_sheet", "srcCrop": [0, 0, 16, 16], "cutBelow": 0.1, "cutAbove": -0.9,
         "ySort": "frontBelowChin", "slot": "cast", "measuredDuration": 0.4, "nominalDuration": 0.5},
        {"type": "spriteAnim", "sheet": "burst", "stepTime": 0.05, "loop": true, "format": "grid4x4",
         "frameW": 32, "frameH": 16, "frameCount": 6, "frameFrom": 2,
         "inner": {"sheet": "sky", "mask": "mask", "cx": 1, "cy": 2, "driftX": 3, "driftY": 4, "parallax": 0.5}},
        {"type": "sound", "file": "hit.mp3", "gain": 0.5, "loop": true, "duration": 1},
        {"type": "effect", "fxId": "ember_aura", "start": 0.2},
        {"type": "flash", "target": "clip:a", "color": 4294901760, "colorRole": "glow",
         "opacityTo": 0.5, "seconds": 0.2, "repeat": 3, "alternate": false, "cardRef": 1}
      ]},
      {"name": "b", "clips": [
        {"type": "timelineRef", "ref": "inner_timeline", "start": 0.5},
        {"type": "trajectory", "duration": 1},
        {"type": "particle", "mode": "floorBurst", "count": 120, "colors": [4294967040],
         "value": 2, "gravity": 5, "drag": 1, "layers": ["glow", "sparks"], "cardRef": 0,
         "colorRoles": ["core"]},
        {"type": "fighterAnim", "pose": "cast", "target": "enemy", "duration": 1},
        {"type": "timeScale", "value": 0.3, "duration": 0.2},
        {"type": "shake", "value": 3, "duration": 0.4},
        {"type": "backdrop", "value": 0.7, "color": 4278190080, "colorRole": "smoke", "priority": 880},
        {"type": "fighterMove", "target": "enemy", "keyframes": {"pos": [{"t": 0, "x": 0.5, "y": 0.1}]}},
        {"type": "camera", "space": "contain", "frameW": 4, "frameH": 3},
        {"type": "letterbox", "duration": 2, "entrance": {"seconds": 0.3}},
        {"type": "beam", "count": 12, "layers": ["fireModel"], "colors": [4294901760],
         "colorRoles": ["spark"], "priorityRel": 8},
        {"type": "card", "cardIcon": "fire", "cardTitle": "Blaze", "cardRarity": 2, "cardType": 1,
         "cardCombined": true, "sizeRel": {"w": 1, "h": 0.3}}
      ]}]})";
  const FxTimeline t = FxTimeline::fromJson(Json::parse(text));
  ASSERT_EQ(t.tracks.size(), 2u);
  ASSERT_EQ(t.tracks[0].clips.size() + t.tracks[1].clips.size(), 17u);
  // Going through dump and parse tests the actual text form, including how fractions are printed,
  // and not just the JSON object in memory.
  const FxTimeline again = FxTimeline::fromJson(Json::parse(t.toJson().dump()));
  EXPECT_EQ(again, t);  // every field above is one the writer keeps for its kind
  EXPECT_EQ(again.toJson(), t.toJson());
  EXPECT_EQ(t.tracks[0].clips[0].entrance->color, 0xFF0000FFu);
  EXPECT_EQ(t.tracks[1].clips[2].particleLayers, (std::vector<std::string>{"glow", "sparks"}));
}

TEST(FxTimelineJson, CopyWith) {
  const FxClip c =
      clip(R"({"priorityRel": 5, "exit": {"seconds": 0.3}, "inner": {"sheet": "a", "mask": "b"}})");
  EXPECT_EQ(c.copyWith(), c);
  FxClipChanges clearExit;
  // Changes need three states for an exit: untouched, replaced and cleared. Leaving the field
  // alone keeps the old exit, as the second change set shows, whereas assigning an empty optional
  // removes it.
  clearExit.exit = std::optional<FxTransition>();
  EXPECT_FALSE(c.copyWith(clearExit).exit);
  EXPECT_TRUE(c.copyWith(clearExit).inner);
  FxClipChanges rel;
  rel.priorityRel = 2;
  rel.duration = 4;
  const FxClip d = c.copyWith(rel);
  EXPECT_EQ(d.priorityRel, 2);
  EXPECT_EQ(d.duration, 4);
  EXPECT_EQ(d.exit, c.exit);
}
