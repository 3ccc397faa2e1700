#include "wap/pages/lyb_limit.h"

#include <random>

#include "framework/database_session.h"
#include "framework/page_context.h"
#include "platform/database/connection.h"
#include "platform/host/request.h"
#include "platform/host/server.h"
#include "wap/framework/wap_database_session.h"

namespace velmora::wap {
namespace {

// A token that tells this request's row from the others of the same address.
std::string NewToken() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += kDigits[random() % 16];
  return token;
}

}  // namespace

const char* const kGuestbookTooOftenMessage = "留言太频繁，请稍后再试。";

lyb_limit::lyb_limit() : ComponentBase("lyb_limit") {
  AddMethod("Admit", [this](Args& args) { return Variant(Admit(Arg(args, 0).ToLong())); });
}

void lyb_limit::OnStartPage(ScriptingContext& context) {
  PageContext& page = CurrentPage();
  page.BindHostObjects(context);
  page.connection = page.server->CreateConnection();
  started_ = OpenDB();
}

void lyb_limit::OnEndPage() {
  CloseDB();
  CurrentPage().ReleaseHostObjects();
}

std::string lyb_limit::Admit(int32_t member_id) {
  PageContext& page = CurrentPage();
  if (!started_) return kGuestbookTooOftenMessage;
  Connection& db = *page.connection;
  const std::string address = page.request->ServerVariable("REMOTE_ADDR").substr(0, 64);
  const std::string token = NewToken();
  db.Execute("insert into wap_lyb_post (userid, addr, token, posted_at) values (?, ?, ?, getdate())",
             {Variant(member_id), Variant(address), Variant(token)});
  // Counted after the own row is in: of several posts at once the later counts see the earlier
  // rows, so no more than the limit are admitted.
  const Variant window(-kWindowMinutes);
  const int64_t pair = db.Scalar("select count(*) from wap_lyb_post where userid=? and addr=? and "
                                 "posted_at>=dateadd(mi, ?, getdate())",
                                 {Variant(member_id), Variant(address), window})
                           .ToLong();
  const int64_t all = db.Scalar("select count(*) from wap_lyb_post where addr=? and posted_at>=dateadd(mi, ?, getdate())",
                                {Variant(address), window})
                          .ToLong();
  if (pair > kPostsPerPair || all > kPostsPerAddress) {
    // A refused post does not count, so that one who waits gets through.
    db.Execute("delete from wap_lyb_post where token=?", {Variant(token)});
    return kGuestbookTooOftenMessage;
  }
  db.Execute("delete from wap_lyb_post where posted_at<dateadd(d, -1, getdate())");
  return "";
}

}  // namespace velmora::wap
