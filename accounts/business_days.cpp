/*
 * Keeps the day counts of DailySettings that can be changed from a page, stored in
 * business_setting over the configured ones. BusinessDayProblem holds the rules and the one form a
 * value is stored in; StoredBusinessDays passes each row through it again, and
 * EffectiveDailySettings lays the result over the configured values. Save runs the same check on
 * the form before it opens its transaction.
 */
#include "accounts/business_days.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "accounts/audit_log.h"
#include "framework/request_guards.h"

namespace velmora {

namespace {

// The limits are inclusive, and field picks the member of DailySettings that a single-number rule
// reads and writes.
struct DayRule {
  const char* name;
  int low;
  int high;
  const char* message;
  int DailySettings::*field;  // nullptr for the reminder stages (a list)
};

constexpr DayRule kRules[] = {
    {"reminder_days", 1, 365, kReminderDaysMessage, nullptr},
    {"grace_days", 0, 365, kGraceDaysMessage, &DailySettings::grace_days},
    {"retention_days", 0, 3650, kRetentionDaysMessage, &DailySettings::retention_days},
    {"archive_days", 1, 3650, kArchiveDaysMessage, &DailySettings::archive_days},
};
constexpr size_t kMaxReminderStages = 10;

// Gives nullptr for a name outside the table; otherwise the pointer refers to static data and
// stays valid.
const DayRule* RuleOf(std::string_view name) {
  for (const DayRule& rule : kRules) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

// A whole number of ASCII digits within [low, high]; -1 otherwise.
int WholeDays(std::string_view text, int low, int high) {
  // Five digits at most, so the value stays below 100000 and cannot overflow. -1 can mean failure
  // because no rule's low is negative. "030" is read as 30.
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high ? value : -1;
}

// The text split at spaces and commas (also the full-width comma and the enumeration comma).
std::vector<std::string> Items(std::string_view text) {
  std::string plain(text);
  for (const char* separator : {"，", "、"}) {
    // The replacement holds no separator, so searching again from the start comes to an end.
    for (size_t at = plain.find(separator); at != std::string::npos; at = plain.find(separator)) {
      plain.replace(at, std::string_view(separator).size(), ",");
    }
  }
  std::vector<std::string> items;
  std::string item;
  // The added comma ends the last item. Empty items are dropped: "30, 7,,1" gives 30, 7 and 1.
  for (char c : plain + ",") {
    if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

std::string StagesText(std::vector<int> stages) {
  // Largest first, so "1 7 30" and "30,7,1" are both kept as "30, 7, 1" and Save sees no change
  // between them.
  std::sort(stages.begin(), stages.end(), std::greater<int>());
  std::string text;
  for (int days : stages) text += (text.empty() ? "" : ", ") + std::to_string(days);
  return text;
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Returns nullptr when the text is valid, else the message to show; kept is written only on
// success and may be nullptr.
const char* BusinessDayProblem(std::string_view name, std::string_view text, std::string* kept) {
  const DayRule* rule = RuleOf(name);
  if (rule == nullptr) return kReminderDaysMessage;
  if (rule->field != nullptr) {
    const int days = WholeDays(Trimmed(std::string(text)), rule->low, rule->high);
    if (days < 0) return rule->message;
    if (kept != nullptr) *kept = std::to_string(days);
    return nullptr;
  }
  std::vector<int> stages;
  for (const std::string& item : Items(text)) {
    const int days = WholeDays(item, rule->low, rule->high);
    // Duplicates are found by number, not by text, so "7, 07" is refused.
    if (days < 0 || std::find(stages.begin(), stages.end(), days) != stages.end()) return rule->message;
    stages.push_back(days);
  }
  if (stages.empty() || stages.size() > kMaxReminderStages) return rule->message;
  if (kept != nullptr) *kept = StagesText(std::move(stages));
  return nullptr;
}

std::string BusinessDayText(const DailySettings& days, std::string_view name) {
  const DayRule* rule = RuleOf(name);
  if (rule == nullptr) return "";
  if (rule->field == nullptr) return StagesText(days.reminder_days);
  return std::to_string(days.*(rule->field));
}

std::map<std::string, std::string> StoredBusinessDays(Connection& connection) {
  std::map<std::string, std::string> stored;
  for (const auto& row : connection.Select("select bs_name, bs_value from business_setting").rows) {
    std::string kept;
    const std::string name = row[0].TextOrEmpty();
    // A row with an unknown name or a value outside its rule is left out, so the configured value
    // applies there.
    if (BusinessDayProblem(name, row[1].TextOrEmpty(), &kept) == nullptr) stored[name] = kept;
  }
  return stored;
}

DailySettings EffectiveDailySettings(Connection& connection, const DailySettings& configured) {
  DailySettings days = configured;
  for (const auto& [name, text] : StoredBusinessDays(connection)) {
    const DayRule* rule = RuleOf(name);
    // rule is not nullptr here, since StoredBusinessDays keeps only names the table knows; its
    // texts were made by std::to_string, so std::stoi can read them.
    if (rule->field != nullptr) {
      days.*(rule->field) = std::stoi(text);
    } else {
      // The stored list replaces the configured stages instead of adding to them.
      days.reminder_days.clear();
      for (const std::string& item : Items(text)) days.reminder_days.push_back(std::stoi(item));
    }
  }
  return days;
}

BusinessDays::BusinessDays() : PageComponent("BusinessDays") {
  AddMethod("Value", [this](Args& a) {
    return Variant(
        BusinessDayText(EffectiveDailySettings(*page().connection, Configured()), Arg(a, 0).TextOrEmpty()));
  });
  AddMethod("Configured",
            [this](Args& a) { return Variant(BusinessDayText(Configured(), Arg(a, 0).TextOrEmpty())); });
  AddMethod("IsStored", [this](Args& a) {
    return Variant(StoredBusinessDays(*page().connection).count(Arg(a, 0).TextOrEmpty()) > 0);
  });
  AddMethod("Save", [this](Args&) { return Variant(Save()); });
}

const DailySettings& BusinessDays::Configured() { return page().server->installation().daily; }

// Returns "" after saving and also when the level check fails; other text is the message of the
// first field that broke its rule.
std::string BusinessDays::Save() {
  if (!CheckUserLevel(6)) return "";
  // Every field is checked before anything is stored.
  std::map<std::string, std::string> wanted;  // name → kept text; "" to remove the stored value
  for (const char* name : kBusinessDayNames) {
    std::optional<std::string> sent = page().request->Form().Item(name);
    if (!sent) continue;  // not on the form: stays as it is
    const std::string text = Trimmed(std::move(*sent));
    if (text.empty()) {
      wanted[name] = "";
      continue;
    }
    if (const char* problem = BusinessDayProblem(name, text, &wanted[name])) return problem;
  }
  Connection& db = *page().connection;
  Transaction transaction(db);
  const std::map<std::string, std::string> stored = StoredBusinessDays(db);
  std::string before;
  std::string after;
  // A value as the audit row shows it: velmora.conf's is marked as such.
  auto shown = [&](const char* name, const std::string& kept) {
    return std::string(name) + "=" +
           (kept.empty() ? BusinessDayText(Configured(), name) + " (velmora.conf)" : kept);
  };
  for (const char* name : kBusinessDayNames) {
    auto old = stored.find(name);
    const std::string was = old == stored.end() ? "" : old->second;
    auto wants = wanted.find(name);
    if (wants == wanted.end()) continue;
    const std::string& will = wants->second;
    // An unchanged value keeps its row and its bs_changed, and adds nothing to the audit texts.
    if (was == will) continue;
    // Deleting first covers both replacing and removing, and also clears a row with an invalid
    // value, which stored does not show.
    db.Execute("delete from business_setting where bs_name=?", {Variant(name)});
    if (!will.empty()) {
      db.Execute("insert into business_setting (bs_name, bs_value, bs_changed) values (?, ?, getdate())",
                 {Variant(name), Variant(will)});
    }
    before += (before.empty() ? "" : " ") + shown(name, was);
    after += (after.empty() ? "" : " ") + shown(name, will);
  }
  // shown does not return an empty text, so an empty after means that nothing changed and no audit
  // row is due.
  if (!after.empty()) {
    AuditEntry entry = PageAudit(page(), kAuditSettings, 0);
    entry.before = before;
    entry.after = after;
    RecordAudit(db, entry);
  }
  transaction.Commit();
  return "";
}

}  // namespace velmora
