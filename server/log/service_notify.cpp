/*
 * Reads the notify settings from the environment into a small value object, then sends each
 * message as one datagram over a socket opened and closed within that call. Construction checks
 * nothing, so an unusable name shows only as false from Notify. FromEnvironment must run before
 * other threads start, because unsetenv can race with their getenv.
 */
#include "server/log/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace velmora {

ServiceNotifier::ServiceNotifier(std::string socket_name, std::chrono::microseconds watchdog_interval)
    : socket_(std::move(socket_name)), watchdog_interval_(watchdog_interval) {}

ServiceNotifier ServiceNotifier::FromEnvironment() {
  const char* socket_name = std::getenv("NOTIFY_SOCKET");
  const char* usec = std::getenv("WATCHDOG_USEC");
  const char* pid = std::getenv("WATCHDOG_PID");
  // Copied before the unsetenv calls below, which may invalidate the pointer getenv returned.
  std::string name = socket_name != nullptr ? socket_name : "";
  std::chrono::microseconds interval{0};
  if (usec != nullptr) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(usec, &end, 10);
    const bool ours = pid == nullptr || std::strtoll(pid, nullptr, 10) == static_cast<long long>(getpid());
    // "30000000" gives 15 seconds; "30s", "" and "0" leave the interval at zero.
    if (end != usec && *end == '\0' && value > 0 && ours) interval = std::chrono::microseconds(value / 2);
  }
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");
  unsetenv("WATCHDOG_PID");
  return ServiceNotifier(std::move(name), interval);
}

bool ServiceNotifier::Notify(std::string_view message) const {
  // Strictly shorter than sun_path, so a path keeps a terminating zero from the cleared address.
  if (socket_.empty() || socket_.size() >= sizeof(sockaddr_un::sun_path)) return false;
  if (socket_[0] != '/' && socket_[0] != '@') return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_.data(), socket_.size());
  if (socket_[0] == '@') address.sun_path[0] = '\0';  // an abstract name
  // Counts just the name's bytes: in an abstract name trailing zeros are significant and would
  // address another socket.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_.size());
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ssize_t sent;
  do {
    sent = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                    length);
  } while (sent < 0 && errno == EINTR);
  ::close(fd);
  return sent == static_cast<ssize_t>(message.size());
}

}  // namespace velmora
