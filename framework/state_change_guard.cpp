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

struct QueryTrigger {
  std::string_view field;
  std::vector<std::string_view> values;
};

struct ComponentRule {
  std::string_view class_name;
  std::vector<QueryTrigger> query_triggers;
  std::vector<std::string_view> methods;  // change state whenever they run
  bool acts_at_start = false;             // every page start changes state
};

const std::vector<ComponentRule>& Rules() {
  static const std::vector<ComponentRule> rules = {
      {"Admin_bankadd", {{"action", {"save"}}}, {"AutoBank"}},
      {"admin_userinfo1", {{"action", {"save"}}}, {"AutoBank"}},
      {"Admin_userinfo4", {{"action", {"save"}}}, {}},
      {"Admin_userclose", {{"cz", {"close", "kill", "killbf"}}}, {}},
      {"CreateWebSite", {}, {"createWebSite", "CreateLanMu", "ReplaceSymbol", "ReplaceAllSymbol", "ChangeTemplet"}},
      {"Admin_create", {}, {"comnonfolder", "ReplaceAllSymbol"}},
      {"email", {}, {"JMail"}},
      {"createrss", {}, {"rss"}},
      {"Admin_backupdata", {}, {"download"}},
      {"adminmanage", {{"act", {"del"}}}, {"CreateSite"}},
      {"test", {}, {}, true},
      {"MemberColumns", {}, {"DoAction"}},
      {"Admin_Editor", {}, {"SaveFile"}},
      {"AccountCreation", {}, {"CreateMember", "CreateAgent"}},
      {"PasswordChange", {}, {"SetOwn", "SetFor", "Reset"}},
      {"LanguageEditions", {}, {"Add", "Remove"}},
      {"ContactDetails", {}, {"Save", "SetAutoRenew"}},
      {"OwnRenewal", {}, {"Renew"}},
      {"DailyRun", {}, {"Run", "RestoreMember"}},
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
  return raw == value || CleanQueryValue(raw) == value;
}

// The login page's components: its form is posted before the session has logged in.
bool IsExempt(std::string_view class_name) {
  return EqualsIgnoreCase(class_name, "chklogin") || EqualsIgnoreCase(class_name, "login_guard");
}

}  // namespace

bool RequestChangesState(std::string_view class_name, const Request& request) {
  if (IsExempt(class_name)) return false;
  if (EqualsIgnoreCase(request.ServerVariable("REQUEST_METHOD"), "POST")) return true;
  const ComponentRule* rule = RuleOf(class_name);
  if (!rule) return false;
  if (rule->acts_at_start) return true;
  for (const QueryTrigger& trigger : rule->query_triggers) {
    std::optional<std::string> value = request.QueryString().Item(trigger.field);
    if (!value) continue;
    for (std::string_view wanted : trigger.values) {
      if (QueryValueIs(*value, wanted)) return true;
    }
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
  check.verified = !IsExempt(class_name) && CarriesRequestToken(*page.request, *page.session);
  if (!check.verified && RequestChangesState(class_name, *page.request)) {
    ShowError(kStateChangeRefusedMessage);
    check.goes_on = false;
  }
  return check;
}

}  // namespace velmora
