// The business's days: the reminder stages before a term ends (`reminder_days`, "30, 7, 1"), the
// days after a term's end before a member is locked (`grace_days`), the days a locked member stays
// before it is deleted (`retention_days`) and the days a deleted member's archive is kept
// (`archive_days`). velmora.conf gives them (platform/installation.h); the administrator may set
// each on the system settings page, which stores it in `business_setting`, and a stored value takes
// the place of velmora.conf's. The daily run reads the values in effect (EffectiveDailySettings).
//
//   DailySettings days = EffectiveDailySettings(db, installation.daily);
//
//   var days = Server.CreateObject("velmora.BusinessDays");
//   days.Value("grace_days")        // in effect: "3"; reminder_days as "30, 7, 1"
//   days.Configured("grace_days")   // velmora.conf's
//   days.IsStored("grace_days")     // true when the settings page set it
//   var problem = days.Save();      // form fields named as the settings; "" when saved
//
// Save takes the settings from the form: a value replaces the stored one, an empty field removes it
// (velmora.conf's counts again), a setting not on the form stays as it is. Whole numbers only: grace 0 to 365, retention 0 to 3650, archive 1
// to 3650; reminder stages 1 to 10 distinct whole days from 1 to 365, separated by commas or spaces
// (kept largest first, "30, 7, 1"). A value out of form refuses the whole form with its message and
// nothing is stored. What changed is stored with one audit row ("settings", old → new) in one
// transaction; a form that changes nothing writes nothing. Only a session of level 6 saves (others
// go to the error page); Save runs only on a POST carrying the session's request token.
// A stored value that is out of form (changed outside the program) counts as not stored.
// Failure: statement errors reach the page. Thread-safety: one request's thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "framework/page_component.h"
#include "platform/database/connection.h"
#include "platform/installation.h"

namespace velmora {

inline constexpr const char* kBusinessDayNames[] = {"reminder_days", "grace_days", "retention_days",
                                                    "archive_days"};

inline constexpr char kReminderDaysMessage[] =
    "提醒天数须是 1 到 365 之间互不相同的整数，最多 10 个，用逗号分开，例如 30, 7, 1。";
inline constexpr char kGraceDaysMessage[] = "宽限天数须是 0 到 365 之间的整数。";
inline constexpr char kRetentionDaysMessage[] = "封闭后保留天数须是 0 到 3650 之间的整数。";
inline constexpr char kArchiveDaysMessage[] = "存档保存天数须是 1 到 3650 之间的整数。";

// Checks the text of a setting; nullptr when it is in form, with its kept text ("30, 7, 1", "3") in
// `kept`; else the setting's message. An unknown name is never in form.
const char* BusinessDayProblem(std::string_view name, std::string_view text, std::string* kept);

// The setting's value in `days` as text ("30, 7, 1"; "3"); "" for an unknown name.
std::string BusinessDayText(const DailySettings& days, std::string_view name);

// The stored settings in form, by name.
std::map<std::string, std::string> StoredBusinessDays(Connection& connection);

// `configured` with every stored setting in place of its own.
DailySettings EffectiveDailySettings(Connection& connection, const DailySettings& configured);

class BusinessDays : public PageComponent {
 public:
  BusinessDays();

 private:
  std::string Save();
  const DailySettings& Configured();
};

}  // namespace velmora
