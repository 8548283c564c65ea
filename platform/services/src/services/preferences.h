#pragma once
// The preference store: typed per-user settings (bool, 64-bit integer, double, text, list of
// text). A stored value that does not parse as the asked type reads as absent.
// PreferenceStore is the interface; SettingsPreferences keeps the values in a QSettings file in
// the standard per-user location, MemoryPreferences (tests) in memory.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

class QSettings;

namespace grivvet {

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  void setBool(const QString& key, bool value);
  void setInt(const QString& key, qint64 value);
  void setDouble(const QString& key, double value);
  void setString(const QString& key, const QString& value);
  void setStringList(const QString& key, const QStringList& value);

  virtual bool containsKey(const QString& key) const = 0;
  virtual void remove(const QString& key) = 0;
  virtual QStringList keys() const = 0;

 protected:
  // Values are kept as text so that every backend reads them back the same way.
  virtual std::optional<QString> readRaw(const QString& key) const = 0;
  virtual void writeRaw(const QString& key, const QString& text) = 0;
};

class SettingsPreferences final : public PreferenceStore {
 public:
  // The per-user file of the application (QSettings, INI format, user scope).
  SettingsPreferences();
  // A file at an explicit path (tests use a temporary folder).
  explicit SettingsPreferences(const QString& filePath);
  ~SettingsPreferences() override;

  bool containsKey(const QString& key) const override;
  void remove(const QString& key) override;
  QStringList keys() const override;
  QString filePath() const;

 protected:
  std::optional<QString> readRaw(const QString& key) const override;
  void writeRaw(const QString& key, const QString& text) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

class MemoryPreferences final : public PreferenceStore {
 public:
  bool containsKey(const QString& key) const override { return values_.count(key) != 0; }
  void remove(const QString& key) override { values_.erase(key); }
  QStringList keys() const override;
  // Stores text as-is, as a damaged or foreign file would hold it.
  void putRaw(const QString& key, const QString& text) { values_[key] = text; }

 protected:
  std::optional<QString> readRaw(const QString& key) const override;
  void writeRaw(const QString& key, const QString& text) override { values_[key] = text; }

 private:
  std::map<QString, QString> values_;
};

}  // namespace grivvet
