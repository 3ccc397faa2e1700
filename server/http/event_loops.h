// EventLoops: the threads that own the sockets, one Asio io_context each (by default one per core).
// A connection lives on one loop for its whole life, so its handlers never run concurrently.
//
//   EventLoops loops(2);
//   boost::asio::io_context& next = loops.Next();   // round robin, for a new connection
//   loops.Start();  ...  loops.Stop();              // Stop joins the threads
//
// Thread-safety: Next may be called from any thread; Start and Stop from one controlling thread.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace velmora {

class EventLoops {
 public:
  explicit EventLoops(int count);
  ~EventLoops();
  EventLoops(const EventLoops&) = delete;
  EventLoops& operator=(const EventLoops&) = delete;

  boost::asio::io_context& Next();
  boost::asio::io_context& First() { return *loops_.front().context; }
  boost::asio::io_context& At(size_t index) { return *loops_.at(index).context; }
  size_t size() const { return loops_.size(); }

  void Start();
  // Stops every loop (pending handlers are dropped) and joins the threads. Idempotent.
  void Stop();

 private:
  struct Loop {
    std::unique_ptr<boost::asio::io_context> context;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
  };
  std::vector<Loop> loops_;
  std::atomic<size_t> next_{0};
};

}  // namespace velmora
