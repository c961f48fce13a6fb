#include "platform/network_resolve.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class AddrInfoList : public ResolvedAddresses {
 public:
  explicit AddrInfoList(addrinfo* list) : list_(list) {
    for (const addrinfo* item = list; item != nullptr; item = item->ai_next) {
      candidates_.push_back({item->ai_family, item->ai_socktype, item->ai_protocol, item->ai_addr,
                             static_cast<unsigned>(item->ai_addrlen)});
    }
  }
  ~AddrInfoList() override { freeaddrinfo(list_); }
  AddrInfoList(const AddrInfoList&) = delete;
  AddrInfoList& operator=(const AddrInfoList&) = delete;

  const std::vector<AddressCandidate>& candidates() const override { return candidates_; }

 private:
  addrinfo* list_;
  std::vector<AddressCandidate> candidates_;
};

}  // namespace

namespace {

addrinfo tcp_hints(int flags) {
  addrinfo hints{};
  hints.ai_flags = flags;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  return hints;
}

// One name's resolution on a thread of its own, shared by the caller that waits for it and the
// thread; whichever of the two is left last frees the list.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  bool abandoned = false;
  int error = 0;
  addrinfo* list = nullptr;
};

void look_up(const std::shared_ptr<Lookup>& lookup, const std::string& host,
             const std::string& service) {
  addrinfo hints = tcp_hints(0);
  addrinfo* list = nullptr;
  int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  std::lock_guard<std::mutex> lock(lookup->mutex);
  if (lookup->abandoned) {
    if (error == 0) {
      freeaddrinfo(list);
    }
    return;
  }
  lookup->error = error;
  lookup->list = list;
  lookup->done = true;
  lookup->done_signal.notify_one();
}

}  // namespace

int resolve_tcp(const std::string& host, const std::string& service, unsigned limit_ms,
                std::unique_ptr<ResolvedAddresses>& result) {
  // An address is read as it stands, without asking anyone.
  addrinfo numeric = tcp_hints(AI_NUMERICHOST);
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &numeric, &list) == 0) {
    result = std::make_unique<AddrInfoList>(list);
    return 0;
  }
  // A name waits for the resolver at most limit_ms: a maintenance LAN often has no name server,
  // and a resolver asking for one has time limits of its own, per attempt. A resolution given up
  // ends on its thread and frees what it found.
  auto lookup = std::make_shared<Lookup>();
  std::thread(look_up, lookup, host, service).detach();
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->done_signal.wait_for(lock, std::chrono::milliseconds(limit_ms),
                                    [&] { return lookup->done; })) {
    lookup->abandoned = true;
    return EAI_AGAIN;
  }
  if (lookup->error == 0) {
    result = std::make_unique<AddrInfoList>(lookup->list);
  }
  return lookup->error;
}
