// login_guard (velmora.login_guard): slows down the guessing of passwords without letting anyone
// keep an account's owner out. Failed logins are counted in the table `login_failure`, so that every
// host of an installation sees the same counts, under three keys:
//   - the name tried from one client address ("pair:<address> <name>"): past a few free tries, each
//     further try of that name from that address waits a delay that doubles with every failure, up
//     to a quarter of an hour;
//   - the client address whatever the name ("addr:<address>"): the same with more free tries, so
//     that one address cannot try many names;
//   - the name from every address together ("name:<name>"): many failures of one name in a short
//     time (a guessing spread over many addresses) take the free tries away from every address that
//     has itself failed on that name, which then waits from its first failure on.
// No count of the name alone ever delays an address that has not failed: the right password from
// the owner's own computer always goes through, however many others have tried the name.
// Times are the database clock's. Failed and Succeeded write the audit rows "login_failed" (actor 0,
// the account tried, the name as typed) and "login" (the account, by itself).
//
//   var guard = Server.CreateObject("velmora.login_guard");
//   var wait = guard.WaitSeconds(name);     // 0: the password may be checked now
//   ... if the password is wrong: guard.Failed(name); if right: guard.Succeeded(name);
//
// A pair's count ends with a successful login of the name from that address; an address's and a
// name's count end when they have been quiet for a while (see CountFailure). Names compare without
// regard to letter case.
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

  static constexpr int64_t kFreeTriesPerPair = 5;
  static constexpr int64_t kFreeTriesPerAddress = 20;
  // Failures of one name from all addresses within kNameQuietSeconds that count as a guessing
  // spread over many addresses.
  static constexpr int64_t kNameFailuresUnderAttack = 30;
  static constexpr int64_t kNameQuietSeconds = 15 * 60;
  static constexpr int64_t kLongestDelaySeconds = 15 * 60;

  // The delay after `failures` failures when `free_tries` are free: 0, then 1, 2, 4, ... seconds.
  static int64_t DelaySeconds(int64_t failures, int64_t free_tries);

 private:
  int64_t WaitSeconds(const std::string& name);
  void Failed(const std::string& name);
  void Succeeded(const std::string& name);
  // The id of the account with the name, 0 when none has it.
  int32_t AccountNamed(const std::string& name);

  struct Record {
    int64_t failures;
    int64_t seconds_since;  // since the last failure, by the database clock
  };
  std::optional<Record> Read(const std::string& key);
  // Seconds still to wait for one record (0 when none).
  static int64_t WaitFor(const std::optional<Record>& record, int64_t free_tries);
  bool NameUnderAttack(const std::string& name);
  // Adds one failure to the key's row; a row quiet for longer than `quiet_seconds` starts anew.
  void CountFailure(const std::string& key, int64_t quiet_seconds);
  std::string Address();
  std::string NameKey(const std::string& name) const;
  std::string PairKey(const std::string& name);
  std::string AddressKey();
};

}  // namespace velmora
