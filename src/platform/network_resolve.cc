#include "platform/network_resolve.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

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

int resolve_tcp(const std::string& host, const std::string& service,
                std::unique_ptr<ResolvedAddresses>& result) {
  addrinfo hints{};
  hints.ai_flags = 0;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (error == 0) {
    result = std::make_unique<AddrInfoList>(list);
  }
  return error;
}
