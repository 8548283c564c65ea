// The art manifest is well-formed, and malformed manifests are refused with a clear message.
#include "manifest.h"
#include "families.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using artgen::ArtManifest;
using nlohmann::ordered_json;

namespace {

// Reads the repository's manifest from disk on each call, through an absolute path fixed at
// compile time, so the result doesn't depend on the directory the test is started from.
ArtManifest repoManifest() {
  return ArtManifest::load(GRIVVET_SOURCE_ROOT "/assets/art_manifest.json");
}

// Covers what parsing alone leaves open. A family name is not matched against the registered
// generators when a manifest is parsed, so a misspelt one would otherwise first show up as a
// failed entry during generation.
TEST(ArtManifest, RepositoryManifestIsWellFormed) {
  const ArtManifest m = repoManifest();
  // An empty manifest would let the loop below pass without checking anything.
  ASSERT_FALSE(m.entries.empty());
  for (const auto& e : m.entries) {
    SCOPED_TRACE(e.path);
    EXPECT_NE(artgen::findFamily(e.family), nullptr) << "no generator family " << e.family;
    // Sound and JSON entries need no pixel size, so the size rule applies to images alone.
    if (e.isImage()) {
      EXPECT_GT(e.width, 0);
      EXPECT_GT(e.height, 0);
    }
    // Without an explicit cell size, the cell is the image size divided by the grid, so a
    // remainder would leave pixels that belong to no frame. Entries that state "cell" are exempt.
    if (e.columns > 0 && !e.has("cell")) {
      EXPECT_EQ(e.width % e.columns, 0);
      EXPECT_EQ(e.height % e.rows, 0);
    }
  }
}

// Builds the expected paths by hand and looks each one up in the manifest. The check runs one way:
// an entry in the manifest that is missing from this list passes unnoticed, so a newly loaded
// asset is covered once its path is added here.
TEST(ArtManifest, ListsEveryAssetTheLoadersNameSoFar) {
  const ArtManifest m = repoManifest();
  // Each name is a folder under characters/ and is paired below with 15 files, so these 20 species
  // stand for 300 paths.
  const char* species[] = {"bear",     "lizard",    "fox",   "badger",   "bat",
                           "beetle",   "boar",      "frog",  "raccoon",  "wolf",
                           "owl",      "hawk",      "otter", "scorpion", "crane",
                           "pangolin", "chameleon", "ram",   "moth",     "salamander"};
  // A world name is used both as a background folder and inside two sound file names, so it must
  // be spelled the same in all of them. Each world adds five paths: three layers, a battle track
  // and an ambient track.
  const char* worlds[] = {"city",      "city_street",    "forest",         "desert",
                          "dojo",      "tundra",         "foundry",        "sky_temple",
                          "swamp",     "bamboo_garden",  "crystal_cavern", "ghost_ship",
                          "graveyard", "mushroom_grove", "volcano"};
  // Paths are written as they stand after expansion, such as gem_red.png, because find is asked
  // for the final path and not for a pattern with placeholders.
  std::vector<std::string> want = {"assets/images/ui/panel_bg.png",
                                   "assets/images/ui/panel_title_bg.png",
                                   "assets/images/ui/button_generic.png",
                                   "assets/images/ui/button_stone.png",
                                   "assets/images/ui/bar_9x9.png",
                                   "assets/images/ui/font_grid_fancy.png",
                                   "assets/images/ui/character_card_frame_pixel.png",
                                   "assets/images/ui/ability_frames_rarity.png",
                                   "assets/images/ui/combined_frame_rarity.png",
                                   "assets/images/ui/combine_fx_sheet.png",
                                   "assets/images/ui/stats_icons.png",
                                   "assets/images/ui/ui_icons.png",
                                   "assets/images/ui/fight_button.png",
                                   "assets/images/ui/chest_closed.png",
                                   "assets/images/ui/chest_open.png",
                                   "assets/images/ui/coin.png",
                                   "assets/images/ui/gem_red.png",
                                   "assets/images/ui/gem_blue.png",
                                   "assets/images/ui/gem_green.png",
                                   "assets/images/backgrounds/dojo/bg.png",
                                   "assets/images/logo.png",
                                   "assets/images/math_start_screen_bg.png",
                                   "assets/images/start_up_screen_sky_only.png",
                                   "assets/images/start_up_screen_mid_city.png",
                                   "assets/images/start_up_screen_no_sky.png",
                                   "assets/images/fx/fire_spark_sheet.png",
                                   "assets/images/characters/chameleon/attack_tongue_snap.png",
                                   "assets/audio/sfx/announcer_ko.mp3",
                                   "assets/audio/sfx/drone_loop.mp3",
                                   "assets/audio/music/intro_theme.mp3",
                                   "assets/audio/music/dashboard_loop.mp3",
                                   "assets/audio/sfx/ui_click.mp3",
                                   "assets/audio/sfx/ui_start_game.mp3"};
  // Sheets are numbered from 1. The zero is a fixed part of the string and not padding, so these
  // loops suit single-digit numbers: 7 gives special_moves_07.png, but 10 would give
  // special_moves_010.png.
  for (int i = 1; i <= 7; ++i)
    want.push_back("assets/images/ui/special_moves_0" + std::to_string(i) + ".png");
  for (int i = 1; i <= 2; ++i)
    want.push_back("assets/images/ui/core_moves_0" + std::to_string(i) + ".png");
  for (int i = 1; i <= 5; ++i)
    want.push_back("assets/images/ui/item_icons_0" + std::to_string(i) + ".png");
  for (const char* s : species)
    for (const char* f : {"idle.png", "attack.png", "jump.png", "block.png", "win.png", "lose.png",
                          "damage.png", "cast.png", "charge.png", "crouch.png", "lunge.png",
                          "intro.png", "reference.png", "sprite.png", "config.json"})
      want.push_back(std::string("assets/images/characters/") + s + "/" + f);
  for (const char* w : worlds) {
    // The dojo also has a single bg.png, which is listed with the fixed paths above because the
    // other worlds are not expected to have one.
    for (const char* f : {"bg_far.png", "bg_near.png", "fg.png"})
      want.push_back(std::string("assets/images/backgrounds/") + w + "/" + f);
    want.push_back(std::string("assets/audio/music/battle_") + w + ".mp3");
    want.push_back(std::string("assets/audio/ambient/") + w + ".mp3");
  }
  // The announcer's words come in two groups with different file prefixes, so a word has to go
  // into the list that matches its prefix.
  for (const char* w : {"ready", "steady", "prepare", "grivvets", "warriors"})
    want.push_back(std::string("assets/audio/sfx/announcer_first_") + w + ".mp3");
  for (const char* w :
       {"fight", "go", "brawl", "clash", "strike", "rumble", "attack", "engage", "showtime"})
    want.push_back(std::string("assets/audio/sfx/announcer_second_") + w + ".mp3");
  // The nature and earth art the effect loaders name, each image with its description.
  for (const char* f :
       {"vine_lash_travel_sheet.png", "vine_lash_runtime_tiles.png",
        "vine_lash_charge_burst_sheet.png", "nature_sheet_debris.png", "nature_sheet_debris.json",
        "overgrowth/floor/vines.png", "overgrowth/floor/vines.json", "talonslate_shards.png",
        "talonslate_shards.json", "dirt_particles.png", "dirt_particles.json",
        "shadow_sigil_sheet.png"})
    want.push_back(std::string("assets/images/fx/") + f);
  // Three widths times two halves give six files, from vine_lash_hoop_narrow_back.png to
  // vine_lash_hoop_wide_front.png.
  for (const char* hoop : {"narrow", "medium", "wide"})
    for (const char* half : {"back", "front"})
      want.push_back(std::string("assets/images/fx/vine_lash_hoop_") + hoop + "_" + half + ".png");
  for (const char* tier : {"common", "rare", "epic"})
    want.push_back(std::string("assets/images/fx/vine_cast_backvines_") + tier + "_sheet.png");
  // A non-fatal check, so one run names all the missing paths and not just the first.
  for (const auto& p : want) EXPECT_NE(m.find(p), nullptr) << p;
}

// Two values of a times three of b give six entries, with the last list named in "each" changing
// fastest. The order matters to code that picks entries by index.
TEST(ArtManifest, EachExpandsOverTheProductOfItsLists) {
  const auto m = ArtManifest::fromJson(ordered_json::parse(R"({
        "seed": 1, "lists": {"a": ["x", "y"], "b": ["1", "2", "3"]},
        "entries": [{"path": "assets/{a}/{b}.png", "each": ["a", "b"], "family": "ui", "kind": "coin",
                     "size": [4, 4], "label": "{a}-{b}"}]})"));
  // Fatal, because the lines below index up to entries[5].
  ASSERT_EQ(m.entries.size(), 6u);
  EXPECT_EQ(m.entries[0].path, "assets/x/1.png");
  EXPECT_EQ(m.entries[5].path, "assets/y/3.png");
  // Index 4 is 1 * 3 + 1, so a is its second value, "y", and b its second, "2". The same values
  // fill the label, which shows that placeholders are replaced in other text fields as well as in
  // the path.
  EXPECT_EQ(m.entries[4].var("b"), "2");
  EXPECT_EQ(m.entries[4].text("label"), "y-2");
  // An expanded entry no longer carries "each"; it stands for one file.
  EXPECT_FALSE(m.entries[0].has("each"));
}

// Each case is meant to break one rule, so that the error can be traced to the check under test. A
// new case should be valid in every other respect, or an earlier check may refuse it with a
// different message.
TEST(ArtManifest, RefusesMalformedManifests) {
  struct Case {
    const char* name;
    const char* json;
    // A fragment that the error text must contain, not the whole text, so messages can be reworded
    // as long as this part stays.
    const char* message;
  };
  // Some cases look alike but reach different conditions. "assets/../a.png" has the right prefix
  // and still leaves the folder, so testing the prefix alone is not enough. A 10 x 10 image in a 3
  // x 3 grid leaves one pixel over. The empty list is refused although no entry uses it.
  const Case cases[] = {
      {"root not an object", R"([])", "root"},
      {"no seed", R"({"entries": []})", "seed"},
      {"entries missing", R"({"seed": 1})", "entries"},
      {"no kind",
       R"({"seed": 1, "entries": [{"path": "assets/a.png", "family": "ui", "size": [1, 1]}]})",
       "kind"},
      {"outside assets",
       R"({"seed": 1, "entries": [{"path": "images/a.png", "family": "ui", "kind": "coin", "size": [1, 1]}]})",
       "under assets/"},
      {"climbs out",
       R"({"seed": 1, "entries": [{"path": "assets/../a.png", "family": "ui", "kind": "coin", "size": [1, 1]}]})",
       "under assets/"},
      {"image without size",
       R"({"seed": 1, "entries": [{"path": "assets/a.png", "family": "ui", "kind": "coin"}]})",
       "size"},
      {"bad size",
       R"({"seed": 1, "entries": [{"path": "assets/a.png", "family": "ui", "kind": "coin", "size": [0, 4]}]})",
       "size"},
      {"grid does not divide",
       R"({"seed": 1, "entries": [{"path": "assets/a.png", "family": "icons", "kind": "x", "size": [10, 10], "grid": [3, 3]}]})",
       "grid cells"},
      {"unknown file type",
       R"({"seed": 1, "entries": [{"path": "assets/a.gif", "family": "ui", "kind": "coin"}]})",
       "file type"},
      {"listed twice",
       R"({"seed": 1, "entries": [{"path": "assets/a.mp3", "family": "sounds", "kind": "click"}, {"path": "assets/a.mp3", "family": "sounds", "kind": "pop"}]})",
       "twice"},
      {"unknown list",
       R"({"seed": 1, "entries": [{"path": "assets/{w}.mp3", "each": "w", "family": "sounds", "kind": "click"}]})",
       "unknown list"},
      {"placeholder left",
       R"({"seed": 1, "lists": {"w": ["a"]}, "entries": [{"path": "assets/{v}.mp3", "each": "w", "family": "sounds", "kind": "click"}]})",
       "name no list"},
      {"empty list", R"({"seed": 1, "lists": {"w": []}, "entries": []})", "non-empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // A typo in a case's own JSON can't pass for a refusal: the library's parse error derives
      // from std::exception and not from std::runtime_error, so it isn't caught below and fails
      // the test.
      ArtManifest::fromJson(ordered_json::parse(c.json));
      // Reached when fromJson didn't throw. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // Being refused is not enough: a manifest turned down for another reason fails here, and the
      // actual message is printed.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
