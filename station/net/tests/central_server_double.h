// A central server written from the station's message formats: accepts connections on loopback,
// reads one request from each and answers it as the test scripts, then closes. It keeps every
// request it received.
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <functional>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "wire/dnsd_message.h"
#include "wire/fixed_text.h"

namespace station::net::test {

// A 48-byte reply with its status, two numbers and text.
inline std::vector<uint8_t> Reply(uint16_t status, uint32_t first, uint32_t second, const std::string &text = "") {
  auto bytes = wire::EncodeDnsdReply({status, first, second, text});
  return {bytes.begin(), bytes.end()};
}

// A user record of the lists (154 bytes) with its number, name and rights masks.
inline std::vector<uint8_t> UserRecord(uint32_t number, const std::string &name, uint32_t mask0 = 0, uint32_t mask1 = 0) {
  wire::RemoteUserRecord r;
  std::memcpy(r.Bytes().data(), "DNSD", 4);
  for (int i = 0; i < 4; ++i) {
    r.Bytes()[10 + i] = static_cast<uint8_t>(number >> (8 * i));
    r.Bytes()[146 + i] = static_cast<uint8_t>(mask0 >> (8 * i));
    r.Bytes()[150 + i] = static_cast<uint8_t>(mask1 >> (8 * i));
  }
  wire::PutText(r.Bytes().data() + 14, 132, name);
  return {r.Bytes().begin(), r.Bytes().end()};
}

class CentralServerDouble {
 public:
  // answer(request) gives the bytes to send back for each request, then the connection closes;
  // no value: no answer, and the connection is held open until the double ends.
  using Answer = std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t> &request)>;

  explicit CentralServerDouble(Answer answer) : answer_(std::move(answer)) {
    listener_.SetReuseAddress(true);
    listener_.Bind("127.0.0.1", 0);
    listener_.Listen(16);
    thread_ = std::thread([this] { Run(); });
  }
  ~CentralServerDouble() {
    stop_ = true;
    thread_.join();
  }
  uint16_t Port() const { return listener_.LocalPort(); }
  // The requests once n have arrived (or after a real-time guard, for a failing test).
  std::vector<std::vector<uint8_t>> WaitForRequests(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Requests().size() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return Requests();
  }
  std::vector<std::vector<uint8_t>> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{listener_.Fd(), POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      plat::Socket s = listener_.Accept();
      if (!s.Valid()) continue;
      std::vector<uint8_t> request;
      uint8_t buffer[2048];
      // A request is sent in one call; take what arrives until a short quiet spell. The first
      // bytes may come late from a client starved on a busy machine: up to a minute, unless the
      // double ends.
      const auto firstBy = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      for (;;) {
        pollfd q{s.Fd(), POLLIN, 0};
        const int ready = ::poll(&q, 1, request.empty() ? 20 : 50);
        if (ready == 0 && request.empty() && !stop_ && std::chrono::steady_clock::now() < firstBy) continue;
        if (ready != 1) break;
        long n = s.Receive(buffer, sizeof buffer);
        if (n <= 0) break;
        request.insert(request.end(), buffer, buffer + n);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      std::optional<std::vector<uint8_t>> reply = answer_(request);
      if (!reply) {
        held_.push_back(std::move(s));
        continue;
      }
      if (!reply->empty()) s.SendAll(reply->data(), reply->size());
    }
  }

  Answer answer_;
  plat::Socket listener_ = plat::Socket::Tcp();
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> requests_;
  std::vector<plat::Socket> held_;
};

}  // namespace station::net::test
