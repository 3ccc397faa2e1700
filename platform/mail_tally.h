// MailTally: how many mails a process's senders handed to the mail server and how many failed
// (mail_sender.h counts each Send into the tally it is given). A page worker process takes its counts
// after every page and reports them to the front, whose tally /metrics shows.
//
//   MailTally tally;
//   MailSender(server, user, password, &tally).Send(message);   // sent or failed += 1
//   MailTally::Counts since = tally.Take();                      // and starts again from 0
//   front.Add(since);
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace velmora {

class MailTally {
 public:
  struct Counts {
    uint64_t sent = 0;
    uint64_t failed = 0;
  };

  void Count(bool sent) { (sent ? sent_ : failed_).fetch_add(1, std::memory_order_relaxed); }
  void Add(const Counts& counts) {
    sent_.fetch_add(counts.sent, std::memory_order_relaxed);
    failed_.fetch_add(counts.failed, std::memory_order_relaxed);
  }
  Counts Read() const { return {sent_.load(std::memory_order_relaxed), failed_.load(std::memory_order_relaxed)}; }
  // The counts so far, leaving 0.
  Counts Take() { return {sent_.exchange(0, std::memory_order_relaxed), failed_.exchange(0, std::memory_order_relaxed)}; }

 private:
  std::atomic<uint64_t> sent_{0};
  std::atomic<uint64_t> failed_{0};
};

}  // namespace velmora
