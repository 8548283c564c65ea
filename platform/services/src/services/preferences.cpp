/*
 * Turns typed settings into text and back. The setters format a value and pass it to writeRaw();
 * the getters take text from readRaw() and parse it, giving nothing when it does not fit. A
 * backend supplies those two steps plus the key handling, so both stores share one text format.
 * SettingsPreferences goes through QSettings and syncs after each change, while MemoryPreferences
 * uses a map.
 */
#include "services/preferences.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <cmath>

namespace grivvet {

// The match is exact: "True" or "1" reads as absent, not as a boolean.
std::optional<bool> PreferenceStore::getBool(const QString& key) const {
  const auto raw = readRaw(key);
  if (!raw) return std::nullopt;
  if (*raw == QLatin1String("true")) return true;
  if (*raw == QLatin1String("false")) return false;
  return std::nullopt;
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const {
  const auto raw = readRaw(key);
  if (!raw) return std::nullopt;
  bool ok = false;
  const qint64 v = raw->toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> PreferenceStore::getDouble(const QString& key) const {
  const auto raw = readRaw(key);
  if (!raw) return std::nullopt;
  bool ok = false;
  const double v = raw->toDouble(&ok);
  // Qt parses "inf" and "nan" successfully, so finiteness is checked separately.
  return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<QString> PreferenceStore::getString(const QString& key) const {
  return readRaw(key);
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
  const auto raw = readRaw(key);
  if (!raw) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(raw->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  QStringList list;
  for (const QJsonValue& v : doc.array()) {
    // One foreign element rejects the whole list: ["a",1] reads as absent, while [] is a valid
    // empty list.
    if (!v.isString()) return std::nullopt;
    list.append(v.toString());
  }
  return list;
}

void PreferenceStore::setBool(const QString& key, bool value) {
  writeRaw(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void PreferenceStore::setInt(const QString& key, qint64 value) {
  writeRaw(key, QString::number(value));
}

void PreferenceStore::setDouble(const QString& key, double value) {
  // 17 significant digits bring every finite double back exactly; 0.1 is stored as
  // 0.10000000000000001.
  writeRaw(key, QString::number(value, 'g', 17));
}

void PreferenceStore::setString(const QString& key, const QString& value) {
  writeRaw(key, value);
}

void PreferenceStore::setStringList(const QString& key, const QStringList& value) {
  // JSON keeps the item borders whatever the text holds: the items a and b,c become ["a","b,c"].
  writeRaw(key,
           QString::fromUtf8(
               QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

namespace {

QString organizationName() {
  const QString org = QCoreApplication::organizationName();
  return org.isEmpty() ? QStringLiteral("Grivvet") : org;
}

QString applicationName() {
  const QString app = QCoreApplication::applicationName();
  return app.isEmpty() ? QStringLiteral("Grivvet League") : app;
}

}  // namespace

// The names are read once, here, so the application must set its own before this object is built.
SettingsPreferences::SettingsPreferences()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            organizationName(), applicationName())) {}

SettingsPreferences::SettingsPreferences(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

SettingsPreferences::~SettingsPreferences() = default;

bool SettingsPreferences::containsKey(const QString& key) const {
  return settings_->contains(key);
}

// QSettings also removes the keys below this one: removing "a" takes "a/b" with it.
void SettingsPreferences::remove(const QString& key) {
  settings_->remove(key);
  settings_->sync();
}

QStringList SettingsPreferences::keys() const {
  return settings_->allKeys();
}

QString SettingsPreferences::filePath() const {
  return settings_->fileName();
}

std::optional<QString> SettingsPreferences::readRaw(const QString& key) const {
  // A missing key gives an invalid QVariant, which keeps it distinct from a stored empty text.
  const QVariant v = settings_->value(key);
  if (!v.isValid()) return std::nullopt;
  // A value written by hand as a list (a, b) comes back as a list: not one of ours.
  if (v.typeId() == QMetaType::QStringList) return std::nullopt;
  // Turns away stored types with no text form, such as an @Size entry.
  if (!v.canConvert<QString>()) return std::nullopt;
  return v.toString();
}

void SettingsPreferences::writeRaw(const QString& key, const QString& text) {
  settings_->setValue(key, text);
  settings_->sync();  // a crash right after must not lose a stored session
}

QStringList MemoryPreferences::keys() const {
  QStringList out;
  for (const auto& [k, v] : values_) out.append(k);
  return out;
}

std::optional<QString> MemoryPreferences::readRaw(const QString& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace grivvet
