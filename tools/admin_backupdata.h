// Admin_backupdata (velmora.Admin_backupdata): backupdata() writes the data backup page's success
// message "<font color=red>备份成功!</font>" to the response; the component copies nothing itself.
#pragma once

#include "framework/page_component.h"

namespace velmora {

class Admin_backupdata : public PageComponent {
 public:
  Admin_backupdata();

  void backupdata();
};

}  // namespace velmora
