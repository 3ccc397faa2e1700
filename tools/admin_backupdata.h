// Admin_backupdata (velmora.Admin_backupdata): the data backup page.
//
//   backupdata()  writes the page's success message "<font color=red>备份成功!</font>"; it copies
//                 nothing itself.
//   download()    the administrator's backup: the installation's archive (see
//                 backup/installation_backup.h: database snapshot, web root, configuration) as the
//                 page's answer, a download named "velmora-backup-YYYYMMDD-HHMMSS.tar.gz". It runs only
//                 on a POST carrying the session's request token, and only for the administrator
//                 (access level 6); anyone else is refused through the error page and gets nothing.
//                 The archive holds every password of the installation; it is built in a private
//                 temporary file that is gone once it was sent.
//
// Failure: a backup that cannot be made throws velmora::Error to the page (the server logs it and
// answers the failed page).
// Thread-safety: one page's thread.
#pragma once

#include "framework/page_component.h"

namespace velmora {

class Admin_backupdata : public PageComponent {
 public:
  Admin_backupdata();

  void backupdata();
  void download();
};

}  // namespace velmora
