/*
 * Checks that effect enum values turn into text of the form Type.value, that clip kinds use the
 * same names there as in JSON, and that floor burst layers can be looked up by name.
 */
#include <gtest/gtest.h>

#include "fx/timeline/fx_enum_text.h"

using namespace grivvet::fx;

TEST(FxEnumText, TypeDotValueAndLayerNames) {
  EXPECT_EQ(fxEnumText(FxClipKind::sprite), "FxClipKind.sprite");
  EXPECT_EQ(fxEnumText(FxClipKind::particle), "FxClipKind.particle");
  EXPECT_EQ(fxEnumText(FxClipKind::card), "FxClipKind.card");
  EXPECT_EQ(fxEnumText(FxSheetFormat::grid4x4), "FxSheetFormat.grid4x4");
  EXPECT_EQ(fxEnumText(FxTransitionPreset::streaksTowardHost),
            "FxTransitionPreset.streaksTowardHost");
  EXPECT_EQ(fxEnumText(DissolveDir::down), "DissolveDir.down");
  EXPECT_EQ(fxEnumText(FloorBurstLayer::shockwave), "FloorBurstLayer.shockwave");
  // Every kind's text agrees with its JSON name.
  for (int k = 0; k <= int(FxClipKind::card); ++k)
    EXPECT_EQ(fxEnumText(FxClipKind(k)),
              std::string("FxClipKind.") + fxClipKindName(FxClipKind(k)));

  // The lookup is case-sensitive, and a name that matches no layer yields an empty result.
  EXPECT_EQ(floorBurstLayerFromName("glow"), FloorBurstLayer::glow);
  EXPECT_FALSE(floorBurstLayerFromName("Glow"));
  EXPECT_FALSE(floorBurstLayerFromName("fireModel"));
}
