#include "server/http/event_loops.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace velmora {

EventLoops::EventLoops(int count) {
  count = std::max(1, count);
  loops_.resize(static_cast<size_t>(count));
  for (Loop& loop : loops_) {
    // Concurrency hint 1: each context is run by exactly one thread, so Asio may skip its locking.
    loop.context = std::make_unique<boost::asio::io_context>(1);
    loop.work = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        loop.context->get_executor());
  }
}

EventLoops::~EventLoops() { Stop(); }

boost::asio::io_context& EventLoops::Next() { return *loops_[next_++ % loops_.size()].context; }

void EventLoops::Start() {
  for (Loop& loop : loops_) {
    loop.thread = std::thread([context = loop.context.get()] {
      // A handler that throws has already failed its own request; the loop goes on for the others.
      for (;;) {
        try {
          context->run();
          return;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "velmora-server: event loop: %s\n", e.what());
        }
      }
    });
  }
}

void EventLoops::Stop() {
  for (Loop& loop : loops_) {
    loop.work.reset();
    loop.context->stop();
  }
  for (Loop& loop : loops_) {
    if (loop.thread.joinable()) loop.thread.join();
  }
}

}  // namespace velmora
