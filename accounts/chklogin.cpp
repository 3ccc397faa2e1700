#include "accounts/chklogin.h"

#include <memory>
#include <string>

#include "accounts/account_messages.h"
#include "framework/request_guards.h"
#include "platform/database/connection.h"
#include "platform/error.h"

namespace velmora {

namespace {

// The one-session switch is on for Boolean true and for the number -1 (the script's true).
bool IsOn(const Variant& value) {
  if (const bool* b = value.As<bool>()) return *b;
  switch (value.type()) {
    case VarType::kInteger:
    case VarType::kLong:
    case VarType::kDouble:
    case VarType::kCurrency:
      return value.ToDouble() == -1.0;
    default:
      return false;
  }
}

bool IsRecorded(Connection& connection, const std::string& name) {
  Variant count = connection.Scalar("select count(*) from online where username=?", {Variant(name)});
  return !count.IsEmptyOrNull() && count.ToLong() > 0;
}

// Records the name unless it is recorded; returns false when it was recorded already.
bool Record(Connection& connection, const std::string& name) {
  try {
    return connection.Execute(
               "insert into online (username, startime) select ?, getdate() "
               "where not exists (select 1 from online where username=?)",
               {Variant(name), Variant(name)}) > 0;
  } catch (const Error&) {
    // A login of the same name that committed in between meets the unique key: already logged in.
    if (IsRecorded(connection, name)) return false;
    throw;
  }
}

}  // namespace

chklogin::chklogin() : PageComponent("chklogin") {
  AddMethod("chklogin", [this](Args& args) {
    CheckLogin(Arg(args, 0), Arg(args, 1), Arg(args, 2));
    return Variant();
  });
}

void chklogin::CheckLogin(const Variant& name, const Variant& conn, const Variant& only_one) {
  std::string login_name = name.ToText();
  std::unique_ptr<Connection> own_connection;
  Connection* connection = nullptr;
  if (conn.IsObject()) {
    connection = dynamic_cast<Connection*>(conn.ToObject().get());
    if (connection == nullptr) {
      throw Error(err::kTypeMismatch, "chklogin: the connection argument is not a database connection.");
    }
  } else {
    own_connection = page().server->CreateConnection();
    own_connection->Open(conn.ToText());
    connection = own_connection.get();
  }
  if (!Record(*connection, login_name) && IsOn(only_one)) ShowError(kAlreadyLoggedInMessage);
}

}  // namespace velmora
