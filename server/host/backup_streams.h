// BackupStreams: the producers of backup downloads. A page asks for the installation's backup as its
// answer (Response::StreamBackup); the server starts one writer thread per download, in the front
// process and outside every page's time limit, which writes the archive (backup/installation_backup.h)
// into a pipe that the connection sends on as the bytes come.
//
//   BackupStreams streams(installation, log);
//   BodyStream body = streams.StartBackup();    // read body.fd to its end, then body.complete()
//   streams.Wait();                              // when the server stops: every writer has ended
//
// A client that leaves midway closes the pipe; the writer's next write fails, it logs the failure and
// stops, and nothing of the archive stays on disk (the backup keeps no named file while it writes).
// Failure: StartBackup throws velmora::Error kPermissionDenied when no pipe or thread can be had; a
// failing backup is logged and cuts the download off (body_stream.h).
// Thread-safety: StartBackup may be called from several threads at once; Wait once the server serves
// no more.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/installation.h"
#include "server/http/body_stream.h"
#include "server/log/request_log.h"

namespace velmora {

class BackupStreams : public BodyStreamSource {
 public:
  BackupStreams(Installation installation, RequestLog& log) : installation_(std::move(installation)), log_(log) {}
  ~BackupStreams() override { Wait(); }
  BackupStreams(const BackupStreams&) = delete;
  BackupStreams& operator=(const BackupStreams&) = delete;

  BodyStream StartBackup() override;
  // Joins every writer.
  void Wait();

 private:
  struct Writer {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
  };
  // Joins the writers that have ended. REQUIRES: mutex_ held.
  void JoinEnded();

  const Installation installation_;
  RequestLog& log_;
  std::mutex mutex_;
  std::list<Writer> writers_;
};

}  // namespace velmora
