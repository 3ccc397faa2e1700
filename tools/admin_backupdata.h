// Admin_backupdata (velmora.Admin_backupdata): the data backup page.
//
//   backupdata()  writes the page's success message "<font color=red>备份成功!</font>"; it copies
//                 nothing itself.
//   download()    the administrator's backup: the installation's archive (see
//                 backup/installation_backup.h: database snapshot, web root, configuration) as the
//                 page's answer, a download named "velmora-backup-YYYYMMDD-HHMMSS.tar.gz". It runs only
//                 on a POST carrying the session's request token, and only for the administrator
//                 (access level 6); anyone else is refused through the error page and gets nothing.
//                 The archive holds every password of the installation; the page only asks the host
//                 for it (Response::StreamBackup), and the host writes it to the connection as it is
//                 made, with no time limit and nothing kept on disk.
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
