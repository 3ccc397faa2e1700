// ServiceNotifier: tells the service manager (systemd) how the server is doing, through the notify
// socket it names in NOTIFY_SOCKET: "READY=1" once the listeners are open, "STOPPING=1" when the
// server begins to drain, "WATCHDOG=1" while the event loops answer (the watchdog, WATCHDOG_USEC).
//
//   ServiceNotifier notifier = ServiceNotifier::FromEnvironment();   // does nothing without NOTIFY_SOCKET
//   notifier.Notify("READY=1");
//   if (notifier.watchdog_interval().count() > 0) ...                // ping at least this often
//
// The protocol is one datagram per message to a Unix socket (a path, or an abstract name written
// with a leading "@"); no library is needed for it. The watchdog interval is half of WATCHDOG_USEC,
// as the service manager asks, and applies only when WATCHDOG_PID is unset or names this process.
// The variables are removed from the environment, so that the page worker processes this server
// starts never talk to the service manager in its name.
// Failure: a message that cannot be sent is dropped (false); the service manager then acts on its
// own timeouts.
// Thread-safety: Notify may be called from any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace velmora {

class ServiceNotifier {
 public:
  ServiceNotifier() = default;  // tells nobody
  ServiceNotifier(std::string socket_name, std::chrono::microseconds watchdog_interval);
  static ServiceNotifier FromEnvironment();

  bool enabled() const { return !socket_.empty(); }
  bool Notify(std::string_view message) const;
  // How often the watchdog wants to hear from us; zero: no watchdog.
  std::chrono::microseconds watchdog_interval() const { return watchdog_interval_; }

 private:
  std::string socket_;
  std::chrono::microseconds watchdog_interval_{0};
};

}  // namespace velmora
