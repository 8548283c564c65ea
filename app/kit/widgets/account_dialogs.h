#pragma once
// The small account-type dialogs: the fighter naming dialog (rules, paid rename, server check),
// the bug report (context record, screenshot, answer view) and the patch notes shown once per
// set of notes. Their server and state access goes through hooks the app wires.

#include "grivvet/ui/navigator.h"
#include "models/reward_animation_data.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace grivvet {
class PreferenceStore;
}

namespace grivvet::kit {

// ----- naming -----------------------------------------------------------------------------------

inline constexpr int kRenameCost = 50;

// A name may be submitted when, trimmed, it has 3 to 12 UTF-16 units and differs from the
// current name.
bool isNameInputValid(const QString& text, const QString& currentName);
// The message for a trimmed name that breaks the length rules, else nothing.
std::optional<QString> nameLengthError(const QString& text);
int renameCost(bool isFirstNaming, bool isFreeRename);
// "Not enough gold (Needs 50)" when a positive cost exceeds the gold, else nothing.
std::optional<QString> goldError(int cost, long long gold);

struct NamingHooks {
  // The server's "is this name free" (failures count as free).
  std::function<QCoro::Task<bool>(QString name)> isNameAvailable;
  // Renames on the server and in the central state; a rejection's message, or nothing.
  std::function<QCoro::Task<std::optional<QString>>(QString fighterId, QString name, int cost)>
      updateFighterName;
  std::function<void(const QString& step)> logStep;
  // Opens the account sign-up prompt after a first naming (handing it onComplete).
  std::function<void(ui::BuildContext& context, std::function<void()> onComplete)> openSignupPrompt;
  std::function<void(const QString& message)> logError;
};
// The hooks the app wired at start-up (empty ones before).
NamingHooks appNamingHooks();
// The text the dialog shows for the server's refusal of a name.
QString nameRejectionMessage(NameUpdateRejection rejection);

struct FighterNamingArgs {
  QString fighterId;
  QString currentName;
  long long gold = 0;
  std::function<void()> onComplete;
  bool isFirstNaming = false;
  bool isFreeRename = false;
  std::optional<QString> title;
  std::optional<QString> subtitle;
  NamingHooks hooks = appNamingHooks();
};

class FighterNamingDialog final : public ui::StatefulWidget {
 public:
  explicit FighterNamingDialog(FighterNamingArgs a) : args(std::move(a)) {}
  static ui::WidgetPtr make(FighterNamingArgs a) {
    return std::make_shared<FighterNamingDialog>(std::move(a));
  }
  // Opens it with the toolkit's dialog call; dismissible outside unless it is the first naming.
  static ui::Future<std::any> show(ui::BuildContext& context, FighterNamingArgs args);
  std::shared_ptr<ui::State> createState() const override;
  FighterNamingArgs args;
};

// ----- bug report -------------------------------------------------------------------------------

struct BugReportFighter {
  QString id;
  int level = 1;
  QString species;  // "bear"
};
struct BugReportContext {
  QString appVersion;
  QString platform;  // the real operating system word ("linux", "windows", …)
  QString deviceOs;
  QString deviceOsVersion;
  std::optional<BugReportFighter> fighter;
};
// The compact JSON record, keys in their fixed order, fighter keys last and only with a fighter.
QByteArray bugReportContextJson(const BugReportContext& context);
// The context of this client on this machine (version, real OS) for a fighter.
BugReportContext currentBugReportContext(std::optional<BugReportFighter> fighter);
bool bugReportSendAllowed(bool isSubmitting, const QString& description);

struct BugReportResult {
  bool success = false;
  QString message;
};
struct BugReportHooks {
  std::function<QCoro::Task<BugReportResult>(QString title, QString description,
                                             QByteArray contextJson,
                                             std::optional<QByteArray> screenshot)>
      reportBug;
  // The active fighter at the moment of sending.
  std::function<std::optional<BugReportFighter>()> activeFighter;
};
// The hooks the app wired at start-up (empty ones before).
BugReportHooks appBugReportHooks();

// The app's page boundary rendered at pixel ratio 1 as PNG; nothing without one.
std::optional<QByteArray> captureGameScreenshot(const ui::GlobalKey& boundaryKey);

class ReportBugModal final : public ui::StatefulWidget {
 public:
  explicit ReportBugModal(std::optional<QByteArray> screenshot,
                          BugReportHooks hooks = appBugReportHooks())
      : screenshot(std::move(screenshot)), hooks(std::move(hooks)) {}
  std::shared_ptr<ui::State> createState() const override;
  std::optional<QByteArray> screenshot;
  BugReportHooks hooks;
};

// Captures the screenshot, then shows the report dialog (not dismissible outside).
QCoro::Task<> openBugReport(ui::BuildContext& context, const ui::GlobalKey& boundaryKey,
                            BugReportHooks hooks);
// The same over the app's page boundary with the hooks the app wired.
QCoro::Task<> openBugReport(ui::BuildContext& context);

// ----- patch notes ------------------------------------------------------------------------------

inline constexpr const char* kPatchNotesPreference = "last_seen_patch_notes_content";
const QStringList& patchNotes();
// The notes joined with line feeds: what the player last acknowledged is stored as this.
QString patchNotesContentKey();
// "New in version <this client's version>!"
QString patchNotesHeading();
bool patchNotesSeen(const PreferenceStore& prefs);

class PatchNotesDialog final : public ui::StatelessWidget {
 public:
  explicit PatchNotesDialog(std::function<void()> onDismiss) : onDismiss(std::move(onDismiss)) {}
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  // Shows the notes unless this set was acknowledged; the button stores the key and closes.
  static QCoro::Task<> checkAndShow(ui::BuildContext& context,
                                    std::shared_ptr<PreferenceStore> prefs);
  std::function<void()> onDismiss;
};

}  // namespace grivvet::kit
