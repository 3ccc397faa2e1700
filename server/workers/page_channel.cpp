/*
 * Carries messages over a stream socket as an 8-byte length followed by the bytes, with at most
 * one descriptor sent beside each. Send and ReadExactly try the non-blocking socket first and call
 * Wait when it is not ready, so one deadline spans all the partial steps. After kTimedOut or
 * kClosed a message may be half sent or half read, and nothing here remembers the position, so a
 * further call would start in its middle.
 */
#include "server/workers/page_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace velmora {

// On a blocking socket sendmsg and recvmsg could sleep past the deadline; non-blocking, they
// return and Wait does the sleeping.
PageChannel::PageChannel(UniqueFd socket) : socket_(std::move(socket)) {
  int flags = fcntl(socket_.get(), F_GETFL);
  if (flags >= 0) fcntl(socket_.get(), F_SETFL, flags | O_NONBLOCK);
}

PageChannel::Result PageChannel::Wait(short events, Deadline deadline) const {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() < 0) return kTimedOut;
      // The cast cuts off fractions, so one millisecond is added: with 0.4 ms left poll waits 1 ms
      // instead of spinning with 0. The cap keeps the value within an int, and the loop waits
      // again if it runs out first.
      timeout = static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
    }
    pollfd p{socket_.get(), events, 0};
    int n = ::poll(&p, 1, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kClosed;
    if (n == 0) {
      if (deadline && std::chrono::steady_clock::now() >= *deadline) return kTimedOut;
      continue;
    }
    return kMessage;  // ready (or hung up: the next read or write tells)
  }
}

PageChannel::Result PageChannel::Send(std::string_view message, int pass, Deadline deadline) {
  char head[8];
  uint64_t size = message.size();
  for (int i = 0; i < 8; ++i) head[i] = static_cast<char>((size >> (8 * i)) & 0xff);
  size_t head_left = sizeof head;
  size_t body_sent = 0;
  bool fd_sent = pass < 0;
  while (head_left > 0 || body_sent < message.size()) {
    iovec parts[2];
    int count = 0;
    // Resumes after a partial send: with 3 of the 8 length bytes gone, head_left is 5 and the part
    // starts at head + 3.
    if (head_left > 0) parts[count++] = {head + (sizeof head - head_left), head_left};
    if (body_sent < message.size()) {
      parts[count++] = {const_cast<char*>(message.data()) + body_sent, message.size() - body_sent};
    }
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = static_cast<size_t>(count);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (!fd_sent) {
      std::memset(control, 0, sizeof control);
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &pass, sizeof(int));
    }
    // With MSG_NOSIGNAL a vanished peer gives an error, and so kClosed, instead of a SIGPIPE that
    // could end the process.
    ssize_t n = ::sendmsg(socket_.get(), &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (Result r = Wait(POLLOUT, deadline); r != kMessage) return r;
        continue;
      }
      return kClosed;
    }
    // A successful call has delivered the descriptor even if few bytes went out; attaching it
    // again would give the peer a second copy. The caller's own descriptor stays open.
    fd_sent = true;
    size_t sent = static_cast<size_t>(n);
    size_t from_head = std::min(sent, head_left);
    head_left -= from_head;
    body_sent += sent - from_head;
  }
  return kMessage;
}

// Asks for no more than is missing, so the bytes of a following message stay in the socket. A size
// of 0 succeeds without reading, as an empty message needs.
PageChannel::Result PageChannel::ReadExactly(char* data, size_t size, UniqueFd* passed, Deadline deadline) {
  size_t got = 0;
  while (got < size) {
    iovec part{data + got, size - got};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(socket_.get(), &msg, MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (Result r = Wait(POLLIN, deadline); r != kMessage) return r;
        continue;
      }
      return kClosed;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      size_t fds = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < fds; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
        // The first descriptor goes to the caller; any other is put in a UniqueFd that ends at
        // once, since a received descriptor left alone would stay open.
        if (passed != nullptr && !*passed) {
          *passed = UniqueFd(fd);
        } else {
          UniqueFd unwanted(fd);
        }
      }
    }
    if (n == 0) return kClosed;
    got += static_cast<size_t>(n);
  }
  return kMessage;
}

PageChannel::Result PageChannel::Receive(std::string& message, UniqueFd* passed, Deadline deadline) {
  char head[8];
  // Send attaches the descriptor to the first bytes, so it normally arrives with the length;
  // passed is given to both reads all the same.
  if (Result r = ReadExactly(head, sizeof head, passed, deadline); r != kMessage) return r;
  uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size |= static_cast<uint64_t>(static_cast<unsigned char>(head[i])) << (8 * i);
  // Must stand before the resize, which would otherwise allocate whatever a damaged length says.
  if (size > kMaxMessageBytes) return kClosed;
  message.resize(size);
  return ReadExactly(message.data(), message.size(), passed, deadline);
}

}  // namespace velmora
