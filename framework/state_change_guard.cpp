#include "framework/state_change_guard.h"

#include <string>
#include <vector>

#include "framework/page_context.h"
#include "framework/request_guards.h"
#include "framework/request_token.h"
#include "platform/component/dispatch.h"

namespace velmora {

const char* const kStateChangeRefusedMessage =
    "<strong><font color=red>对不起，此操作须从控制面板的表单提交！</font></strong><br>"
    "请返回上一页，刷新后重新提交。";

namespace {

// A field whose value asks the component to act; no values: any value that is not empty.
struct Trigger {
  std::string_view field;
  std::vector<std::string_view> values;
};

struct ComponentRule {
  std::string_view class_name;
  std::vector<Trigger> query_triggers;
  std::vector<std::string_view> methods;  // change state whenever they run
  bool acts_at_start = false;             // every page start changes state
  std::vector<Trigger> form_triggers = {};  // fields of a posted form that ask it to act
};

const std::vector<ComponentRule>& Rules() {
  static const std::vector<ComponentRule> rules = {
      {"Admin_bankadd", {{"action", {"save"}}}, {"AutoBank"}},
      {"admin_userinfo1", {{"action", {"save"}}}, {"AutoBank"}},
      {"Admin_userinfo4", {{"action", {"save"}}}, {}},
      {"Admin_userclose", {{"cz", {"close", "kill", "killbf"}}}, {}},
      {"admin_userco", {}, {}, false, {{"txtaction", {"lock"}}}},
      {"admin_userinfo3", {}, {}, false, {{"mr", {}}}},
      {"admin_skin", {}, {}, false, {{"mr", {}}}},
      // The price page posts the new price; the component checks its bounds.
      {"Admin_userinfo", {}, {}, false, {{"price", {}}}},
      {"CreateWebSite", {}, {"createWebSite", "CreateLanMu", "ReplaceSymbol", "ReplaceAllSymbol", "ChangeTemplet"}},
      {"Admin_create", {}, {"comnonfolder", "ReplaceAllSymbol"}},
      {"email", {}, {"JMail"}},
      {"createrss", {}, {"rss"}},
      {"Admin_backupdata", {}, {"download"}},
      // The class forms post their submit button; the site creation form its template choice.
      {"adminmanage", {{"act", {"del"}}}, {"CreateSite"}, false, {{"submit", {}}, {"templeteid", {}}}},
      {"test", {}, {}, true},
      {"MemberColumns", {}, {"DoAction"}, false, {{"act", {}}}},
      {"SiteSettings", {}, {"DoAction", "Fill"}, false, {{"act", {}}}},
      {"Admin_Editor", {}, {"SaveFile"}},
      {"AccountCreation", {}, {"CreateMember", "CreateAgent"}},
      {"PasswordChange", {}, {"SetOwn", "SetFor", "Reset"}},
      {"LanguageEditions", {}, {"Add", "Remove"}},
      {"SiteDomains", {}, {"Bind", "Unbind"}},
      {"ContactDetails", {}, {"Save", "SetAutoRenew"}},
      {"OwnRenewal", {}, {"Renew"}},
      {"ActAsMember", {}, {"Begin", "End"}},
      {"BusinessDays", {}, {"Save"}},
      {"Admin_userinfo", {}, {"SavePrice"}},
      {"DailyRun", {}, {"Run", "RestoreMember", "BackupMember", "BackupMemberNow", "RestoreMemberFrom"}},
      {"Upload", {}, {"Save"}},
      {"SiteContent", {}, {"Add", "Remove", "Edit", "Hide", "Show", "Move", "Publish"}},
      {"GuestbookModeration", {}, {"Hide", "Show", "Remove", "Answer", "SetHold"}},
      {"ApiKeys", {}, {"Create", "Revoke"}},
  };
  return rules;
}

const ComponentRule* RuleOf(std::string_view class_name) {
  for (const ComponentRule& rule : Rules()) {
    if (EqualsIgnoreCase(rule.class_name, class_name)) return &rule;
  }
  return nullptr;
}

// The query value as the components read it: raw, and with ";" and "--" removed (SafeQuery).
// The value as sent, or as the component reads it through SafeQuery.
bool QueryValueIs(const std::string& raw, std::string_view value) {
  // Both readings count: "sa;ve" differs from "save" as sent, but equals it once the ";" is
  // removed.
  return raw == value || CleanQueryValue(raw) == value;
}

// The login page's components: its form is posted before the session has logged in.
bool IsExempt(std::string_view class_name) {
  return EqualsIgnoreCase(class_name, "chklogin") || EqualsIgnoreCase(class_name, "login_guard");
}

// True when the value asks for the trigger's action.
bool Triggers(const Trigger& trigger, const std::optional<std::string>& value) {
  if (!value) return false;
  if (trigger.values.empty()) return !value->empty();
  for (std::string_view wanted : trigger.values) {
    if (QueryValueIs(*value, wanted)) return true;
  }
  return false;
}

}  // namespace

bool RequestChangesState(std::string_view class_name, const Request& request) {
  if (IsExempt(class_name)) return false;
  const ComponentRule* rule = RuleOf(class_name);
  if (!rule) return false;
  if (rule->acts_at_start) return true;
  for (const Trigger& trigger : rule->query_triggers) {
    if (Triggers(trigger, request.QueryString().Item(trigger.field))) return true;
  }
  for (const Trigger& trigger : rule->form_triggers) {
    if (Triggers(trigger, request.Form().Item(trigger.field))) return true;
  }
  return false;
}

bool IsStateChangingMethod(std::string_view class_name, std::string_view method) {
  const ComponentRule* rule = RuleOf(class_name);
  if (!rule) return false;
  for (std::string_view m : rule->methods) {
    if (EqualsIgnoreCase(m, method)) return true;
  }
  return false;
}

StateChangeCheck CheckStateChange(std::string_view class_name) {
  PageContext& page = CurrentPage();
  StateChangeCheck check;
  // An exempt class stays unverified even with the right token, yet goes on, because
  // RequestChangesState answers false for it too.
  check.verified = !IsExempt(class_name) && CarriesRequestToken(*page.request, *page.session);
  if (!check.verified && RequestChangesState(class_name, *page.request)) {
    ShowError(kStateChangeRefusedMessage);
    // The caller has to stop on this flag, as the refusal is reported by the return value.
    check.goes_on = false;
  }
  return check;
}

}  // namespace velmora
