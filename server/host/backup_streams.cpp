#include "server/host/backup_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

#include "backup/installation_backup.h"
#include "platform/error.h"

namespace velmora {

BodyStream BackupStreams::StartBackup() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw Error(err::kPermissionDenied, std::string("the backup download found no pipe: ") + std::strerror(errno));
  }
  BodyStream body;
  body.fd = UniqueFd(ends[0]);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  body.finished = finished;
  auto write_end = std::make_shared<UniqueFd>(ends[1]);

  std::lock_guard<std::mutex> lock(mutex_);
  JoinEnded();
  Writer& writer = writers_.emplace_back();
  try {
    writer.thread = std::thread([this, write_end, finished, ended = writer.ended] {
      // A client that leaves closes the pipe: the write then fails with EPIPE instead of a signal.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      try {
        // The archive writer closes the descriptor it is given; the pipe stays open through write_end
        // until the outcome is set, so the reader sees the outcome once the pipe ends.
        int fd = ::dup(write_end->get());
        if (fd < 0) throw Error(err::kPermissionDenied, std::string("no descriptor: ") + std::strerror(errno));
        WriteBackup(installation_, fd);
        finished->store(true, std::memory_order_release);
        log_.Info("backup download of " + installation_.web_root.string() + " written");
      } catch (const Error& e) {
        log_.Error("backup download failed: " + e.description());
      } catch (const std::exception& e) {
        log_.Error(std::string("backup download failed: ") + e.what());
      }
      write_end->Reset();
      ended->store(true, std::memory_order_release);
    });
  } catch (const std::system_error& e) {
    writers_.pop_back();
    throw Error(err::kPermissionDenied, std::string("the backup download found no thread: ") + e.what());
  }
  return body;
}

void BackupStreams::JoinEnded() {
  for (auto it = writers_.begin(); it != writers_.end();) {
    if (it->ended->load(std::memory_order_acquire)) {
      it->thread.join();
      it = writers_.erase(it);
    } else {
      ++it;
    }
  }
}

void BackupStreams::Wait() {
  std::list<Writer> writers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writers.swap(writers_);
  }
  for (Writer& writer : writers) {
    if (writer.thread.joinable()) writer.thread.join();
  }
}

}  // namespace velmora
