// login_guard (velmora.login_guard): slows down the guessing of passwords. Failed logins are counted
// per name and per client address in the table `login_failure`, so that every host of an
// installation sees the same counts; past a few free tries, each further try of that name (or from
// that address) must wait a delay that doubles with every failure, up to a quarter of an hour. Times
// are the database clock's.
//
//   var guard = Server.CreateObject("velmora.login_guard");
//   var wait = guard.WaitSeconds(name);     // 0: the password may be checked now
//   ... if the password is wrong: guard.Failed(name); if right: guard.Succeeded(name);
//
// A name's count ends with its next successful login; an address's count ends when its delay has
// passed without a further failure. Names compare without regard to letter case.
// Failure: statement errors reach the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/page_component.h"

namespace velmora {

class login_guard : public PageComponent {
 public:
  login_guard();

  static constexpr int64_t kFreeTriesPerName = 5;
  static constexpr int64_t kFreeTriesPerAddress = 20;
  static constexpr int64_t kLongestDelaySeconds = 15 * 60;

  // The delay after `failures` failures when `free_tries` are free: 0, then 1, 2, 4, ... seconds.
  static int64_t DelaySeconds(int64_t failures, int64_t free_tries);

 private:
  int64_t WaitSeconds(const std::string& name);
  void Failed(const std::string& name);
  void Succeeded(const std::string& name);

  struct Record {
    int64_t failures;
    int64_t seconds_since;  // since the last failure, by the database clock
  };
  std::optional<Record> Read(const std::string& key);
  // Seconds still to wait for one key (0 when none), from its row and the database clock.
  int64_t WaitFor(const std::string& key, int64_t free_tries);
  void CountFailure(const std::string& key);
  std::string NameKey(const std::string& name) const;
  std::string AddressKey();
};

}  // namespace velmora
