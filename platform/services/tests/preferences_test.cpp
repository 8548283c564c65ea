/*
 * Holds the settings file and the in-memory fake to the same typed contract by sending both
 * through one round trip. The getters return an optional, and a missing key, a damaged value and a
 * value of another type all read as absent. The file tests use a path in a temporary folder, while
 * the test of the default location redirects the config folder through the environment.
 */
#include "services/preferences.h"
#include "services_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace grivvet {
namespace {

class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath(QStringLiteral("prefs.ini"));
  }
  QTemporaryDir dir;
  QString path;
};

// The same typed round trip on the real store and the fake.
void roundTrip(PreferenceStore& store) {
  store.setBool(QStringLiteral("ftue_is_new_user"), true);
  store.setBool(QStringLiteral("combine_tutorial_seen"), false);
  // Too large for 32 bits, and the next value is the lowest that 64 bits can hold, so a detour
  // through a smaller type or a double would show.
  store.setInt(QStringLiteral("fighter_name_reminder_shown_at_f1"), 1734000000123LL);
  store.setInt(QStringLiteral("big"), std::numeric_limits<qint64>::min());
  store.setDouble(QStringLiteral("ratio"), 0.1);
  // Commas, semicolons, quotes and the equals sign have a meaning in INI files and must come back
  // as plain text.
  store.setString(QStringLiteral("device_id"), QStringLiteral("a, b; c = \"d\" @e"));
  store.setString(QStringLiteral("empty"), QString());
  // The comma inside the first item must not split it: two items go in and two come out.
  store.setStringList(QStringLiteral("deleted_fighter_ids"),
                      {QStringLiteral("x,y"), QStringLiteral("z")});
  store.setStringList(QStringLiteral("one"), {QStringLiteral("only")});
  store.setStringList(QStringLiteral("none"), {});

  // Comparing the optional with a plain value checks both that the key is present and what it
  // holds.
  EXPECT_EQ(store.getBool(QStringLiteral("ftue_is_new_user")), true);
  EXPECT_EQ(store.getBool(QStringLiteral("combine_tutorial_seen")), false);
  EXPECT_EQ(store.getInt(QStringLiteral("fighter_name_reminder_shown_at_f1")), 1734000000123LL);
  EXPECT_EQ(store.getInt(QStringLiteral("big")), std::numeric_limits<qint64>::min());
  EXPECT_EQ(store.getDouble(QStringLiteral("ratio")), 0.1);
  EXPECT_EQ(store.getString(QStringLiteral("device_id")), QStringLiteral("a, b; c = \"d\" @e"));
  // An empty text is a stored value: were the key absent, the optional would be empty and the
  // comparison would fail.
  EXPECT_EQ(store.getString(QStringLiteral("empty")), QString());
  EXPECT_EQ(store.getStringList(QStringLiteral("deleted_fighter_ids")),
            QStringList({QStringLiteral("x,y"), QStringLiteral("z")}));
  EXPECT_EQ(store.getStringList(QStringLiteral("one")), QStringList{QStringLiteral("only")});
  // Likewise an empty list is present, which differs from a key that was not set.
  EXPECT_EQ(store.getStringList(QStringLiteral("none")), QStringList{});

  EXPECT_FALSE(store.getBool(QStringLiteral("missing")).has_value());
  EXPECT_FALSE(store.containsKey(QStringLiteral("missing")));
  store.remove(QStringLiteral("device_id"));
  EXPECT_FALSE(store.getString(QStringLiteral("device_id")).has_value());
}

TEST_F(PreferencesTest, TypedValuesRoundTripInTheFileStoreAndSurviveReopening) {
  {
    // This store is destroyed at the end of the block, so the values read below have to come from
    // the file.
    SettingsPreferences prefs(path);
    roundTrip(prefs);
  }
  SettingsPreferences reopened(path);
  EXPECT_EQ(reopened.getInt(QStringLiteral("fighter_name_reminder_shown_at_f1")), 1734000000123LL);
  EXPECT_EQ(reopened.getStringList(QStringLiteral("one")), QStringList{QStringLiteral("only")});
  EXPECT_TRUE(reopened.keys().contains(QStringLiteral("ratio")));
  // The removal at the end of the round trip must have reached the file as well.
  EXPECT_FALSE(reopened.containsKey(QStringLiteral("device_id")));
}

TEST_F(PreferencesTest, TypedValuesRoundTripInTheFake) {
  MemoryPreferences prefs;
  roundTrip(prefs);
}

TEST_F(PreferencesTest, ValuesThatDoNotParseReadAsAbsent) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Each line comes close to a valid value: 12abc must not be cut to 12, inf is refused although
  // it names a number, and the 3 among the texts spoils the whole list, so no partial list is
  // returned.
  file.write(
      "[General]\n"
      "flag=yes\n"
      "count=12abc\n"
      "ratio=not a number\n"
      "inf=inf\n"
      "list=[\"a\", 3]\n"
      "notjson=a,b\n"
      "text=hello\n");
  file.close();
  SettingsPreferences prefs(path);
  EXPECT_FALSE(prefs.getBool(QStringLiteral("flag")));
  EXPECT_FALSE(prefs.getInt(QStringLiteral("count")));
  EXPECT_FALSE(prefs.getDouble(QStringLiteral("ratio")));
  EXPECT_FALSE(prefs.getDouble(QStringLiteral("inf")));
  EXPECT_FALSE(prefs.getStringList(QStringLiteral("list")));
  EXPECT_FALSE(prefs.getStringList(QStringLiteral("notjson")));
  EXPECT_FALSE(prefs.getString(QStringLiteral("notjson")));  // INI gives a list, not our text
  // Asking for the wrong type is the same as a damaged value.
  EXPECT_FALSE(prefs.getInt(QStringLiteral("text")));
  EXPECT_FALSE(prefs.getBool(QStringLiteral("text")));
  EXPECT_EQ(prefs.getString(QStringLiteral("text")), QStringLiteral("hello"));

  MemoryPreferences fake;
  // putRaw() sets the stored text directly. "1.5" is a valid double but not an integer, and it is
  // not rounded to one.
  fake.putRaw(QStringLiteral("n"), QStringLiteral("1.5"));
  EXPECT_FALSE(fake.getInt(QStringLiteral("n")));
  EXPECT_EQ(fake.getDouble(QStringLiteral("n")), 1.5);
}

TEST_F(PreferencesTest, TheDefaultStoreLivesInThePerUserConfigFolder) {
  // Set before the store is built, so that its default path falls into the temporary folder and
  // not among the user's own settings.
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
  SettingsPreferences prefs;
  prefs.setBool(QStringLiteral("seen"), true);
  EXPECT_TRUE(prefs.filePath().startsWith(dir.path())) << prefs.filePath().toStdString();
  // The store is still alive here, so the value was written out without waiting for its
  // destructor.
  EXPECT_TRUE(QFile::exists(prefs.filePath()));
}

}  // namespace
}  // namespace grivvet
