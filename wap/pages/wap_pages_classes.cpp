#include "wap/pages/wap_pages_classes.h"

#include "wap/pages/checklogin.h"
#include "wap/pages/download.h"
#include "wap/pages/downloaddetail.h"
#include "wap/pages/logout.h"
#include "wap/pages/lyb.h"
#include "wap/pages/lyb_limit.h"
#include "wap/pages/main.h"
#include "wap/pages/newslist.h"
#include "wap/pages/productlist.h"
#include "wap/pages/showcontent.h"
#include "wap/pages/shownews.h"

namespace velmora::wap {

void RegisterWapPagesClasses(ClassTable& table) {
  table.Add<main>("main");
  table.Add<newslist>("newslist");
  table.Add<showcontent>("showcontent");
  table.Add<shownews>("shownews");
  table.Add<checklogin>("checklogin");
  table.Add<logout>("logout");
  table.Add<productlist>("productlist");
  table.Add<lyb>("lyb");
  table.Add<lyb_limit>("lyb_limit");
  table.Add<download>("download");
  table.Add<downloaddetail>("downloaddetail");
}

}  // namespace velmora::wap
