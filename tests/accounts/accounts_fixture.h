// AccountsTest: a test installation whose "velmora" library holds the account classes, with helpers
// to arrange member rows relative to the database clock, run a component on a page and read the
// results back.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "accounts/accounts_classes.h"
#include "platform/component/class_table.h"
#include "platform/database/connection.h"
#include "platform/host/page.h"
#include "platform/money.h"
#include "tests/support/test_installation.h"

namespace velmora {

// Amounts in failure messages as decimal text.
inline void PrintTo(const Money& money, std::ostream* out) { *out << money.ToString(); }

}  // namespace velmora

namespace velmora::testing {

struct MemberSpec {
  std::string name;
  std::string money = "0";
  int lock = 0;
  int agent = 0;
  int expire_days = 100;    // m_expire = now + expire_days (database clock)
  int regdate_days = -10;   // m_regdate = now + regdate_days
  std::string price = "0";  // m_webprice
};

class AccountsTest : public ::testing::Test {
 protected:
  AccountsTest() {
    inst_.registry().AddLibrary("velmora", [](ClassTable* table) { RegisterAccountsClasses(*table); });
  }

  // A session logged in as account `id` with the access level `code`.
  std::shared_ptr<Session> LoggedIn(int id, const std::string& name, int code) {
    auto session = inst_.host().NewSession();
    session->Set("UserID", Variant(static_cast<int16_t>(id)));
    session->Set("UserName", Variant(name));
    session->Set("UserCode", Variant(static_cast<int16_t>(code)));
    return session;
  }

  // Inserts a member row; returns its id.
  int AddMember(const MemberSpec& m) {
    db().Execute(
        "insert into member (m_name, m_money, m_lock, m_AgentName, m_webprice, m_regdate, m_expire) "
        "values (?, ?, ?, ?, ?, dateadd(d, ?, getdate()), dateadd(d, ?, getdate()))",
        {Variant(m.name), Variant(Money::Parse(m.money).value()), Variant(int32_t{m.lock}),
         Variant(int32_t{m.agent}), Variant(Money::Parse(m.price).value()), Variant(int32_t{m.regdate_days}),
         Variant(int32_t{m.expire_days})});
    return IdOf(m.name);
  }

  int IdOf(const std::string& name) {
    return db().Scalar("select id from member where m_name=?", {Variant(name)}).ToLong();
  }
  Variant Field(int id, const std::string& column) {
    return db().Scalar("select " + column + " from member where id=?", {Variant(int32_t{id})});
  }
  Money Balance(int id) { return Field(id, "m_money").ToCurrency(); }
  int64_t Count(const std::string& sql, std::vector<Variant> params = {}) {
    return db().Scalar(sql, params).ToLong();
  }
  Money TotalBalance() {
    Variant sum = db().Scalar("select sum(m_money) as total_money from member");
    return sum.IsEmptyOrNull() ? Money() : sum.ToCurrency();
  }

  // The redirect that ShowError(message) makes on this page.
  static std::string ErrorRedirect(Page& page, const std::string& message) {
    return "error.asp?msg=" + page.server().URLEncode(message);
  }

  // A form value percent-encoded in the installation's code page.
  std::string FormValue(std::string_view utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : inst_.installation().code_page.Encode(utf8)) {
      if (std::isalnum(c) || c == '.' || c == '-') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  }

  static Variant Call(Dispatch& object, std::string_view method, Args args = {}) {
    return object.Invoke(method, args);
  }

  Connection& db() { return inst_.db(); }

  TestInstallation inst_;
};

}  // namespace velmora::testing
