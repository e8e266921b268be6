// Host, service and protocol look-ups. Each thread owns one host record (shared by the two host
// look-ups), one service record and one protocol record, each valid until that thread's next call
// of the same kind, as Windows Sockets 1.1 gives them.
#include "sockets.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <netdb.h>
#include <unistd.h>

using namespace wsock32;

namespace {

// Owns the strings and pointer lists behind one Windows record.
struct Strings {
  // Owned copies of the listed strings, which the pointers below point into.
  std::vector<std::string> texts;
  // One pointer per text, followed by a terminating null, in the layout the Windows record
  // expects.
  std::vector<char*> pointers;

  // A zero-terminated list of copies of a host list.
  char** Copy(char** list) {
    texts.clear();
    // A null list, like an empty one, yields a list that holds only the terminating null.
    for (char** p = list; p != nullptr && *p != nullptr; ++p) texts.emplace_back(*p);
    pointers.clear();
    // Pointers are taken only after every text has been added, since growing the vector can move
    // the strings and their characters.
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

// The Windows entry points into this record's own strings and vectors, so the record must outlive
// each use of the entry.
struct HostRecord {
  WS_hostent entry;
  std::string name;
  Strings aliases;
  std::vector<std::string> addresses;  // each h_length bytes
  // Pointers into the addresses above, ending in a null.
  std::vector<char*> addressPointers;
};

struct ServiceRecord {
  WS_servent entry;
  std::string name, protocol;
  Strings aliases;
};

struct ProtocolRecord {
  WS_protoent entry;
  std::string name;
  Strings aliases;
};

// One set of records per thread, so a returned pointer stays valid until the same thread's next
// look-up of the same kind.
thread_local HostRecord hostRecord;
thread_local ServiceRecord serviceRecord;
thread_local ProtocolRecord protocolRecord;

// Translates the resolver's h_errno value; anything not listed, NO_DATA included, becomes
// WSANO_DATA.
int WsaErrorFromResolver(int hostError) {
  switch (hostError) {
    case HOST_NOT_FOUND:
      return WSAHOST_NOT_FOUND;
    case TRY_AGAIN:
      return WSATRY_AGAIN;
    case NO_RECOVERY:
      return WSANO_RECOVERY;
    default:
      return WSANO_DATA;
  }
}

// Runs a reentrant host look-up with a buffer that grows until the answer fits. The result points
// into the buffer, so the caller keeps it until the answer is copied.
template <typename Record, typename Lookup>
bool LookUp(Record* result, std::vector<char>& buffer, Lookup lookup) {
  // Starts at 1024 bytes and doubles on ERANGE: 1024, 2048, and so on up to 1048576. An ERANGE at
  // 1 MiB ends the loop and counts as not found.
  buffer.resize(1024);
  for (;;) {
    Record* found = nullptr;
    const int status = lookup(result, buffer.data(), buffer.size(), &found);
    if (status == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The reentrant calls can return 0 with a null result when nothing matches, so both must be
    // checked.
    return status == 0 && found != nullptr;
  }
}

WS_hostent* KeepHost(const hostent& host) {
  HostRecord& r = hostRecord;
  r.name = host.h_name != nullptr ? host.h_name : "";
  r.addresses.clear();
  // Each address is copied as exactly h_length bytes, because binary addresses can contain zero
  // bytes.
  for (char** p = host.h_addr_list; *p != nullptr; ++p) r.addresses.emplace_back(*p, host.h_length);
  r.addressPointers.clear();
  // Pointers are collected only once all addresses are stored, for the same reason as in
  // Strings::Copy.
  for (std::string& address : r.addresses) r.addressPointers.push_back(address.data());
  r.addressPointers.push_back(nullptr);
  r.entry.h_name = r.name.data();
  r.entry.h_aliases = r.aliases.Copy(host.h_aliases);
  r.entry.h_addrtype = static_cast<short>(host.h_addrtype);
  r.entry.h_length = static_cast<short>(host.h_length);
  r.entry.h_addr_list = r.addressPointers.data();
  return &r.entry;
}

WS_hostent* FoundHost(bool found, const hostent& host, int hostError) {
  if (!found) {
    // hostError comes from the resolver call's h_errno out-parameter.
    Fail(WsaErrorFromResolver(hostError));
    return nullptr;
  }
  return KeepHost(host);
}

WS_servent* FoundService(bool found, const servent& service) {
  if (!found) {
    Fail(WSANO_DATA);
    return nullptr;
  }
  ServiceRecord& r = serviceRecord;
  r.name = service.s_name;
  r.protocol = service.s_proto;
  r.entry.s_name = r.name.data();
  r.entry.s_aliases = r.aliases.Copy(service.s_aliases);
  // The port keeps the network byte order the host's servent already uses.
  r.entry.s_port = static_cast<short>(service.s_port);
  r.entry.s_proto = r.protocol.data();
  return &r.entry;
}

WS_protoent* FoundProtocol(bool found, const protoent& protocol) {
  if (!found) {
    Fail(WSANO_DATA);
    return nullptr;
  }
  ProtocolRecord& r = protocolRecord;
  r.name = protocol.p_name;
  r.entry.p_name = r.name.data();
  r.entry.p_aliases = r.aliases.Copy(protocol.p_aliases);
  r.entry.p_proto = static_cast<short>(protocol.p_proto);
  return &r.entry;
}

}  // namespace

extern "C" {

WSOCK32_API WS_hostent* WINAPI WS_gethostbyname(const char* name) {
  if (!Started()) return nullptr;
  // The comma operator records the error through Fail, drops its SOCKET_ERROR, and returns null.
  if (name == nullptr) return Fail(WSAEFAULT), nullptr;
  hostent host{};
  int hostError = 0;
  std::vector<char> buffer;
  const bool found = LookUp(&host, buffer, [&](hostent* h, char* b, size_t n, hostent** out) {
    // Only IPv4 answers are asked for, matching the AF_INET-only rule of the address look-up.
    return gethostbyname2_r(name, AF_INET, h, b, n, out, &hostError);
  });
  return FoundHost(found, host, hostError);
}

WSOCK32_API WS_hostent* WINAPI WS_gethostbyaddr(const char* addr, int len, int type) {
  if (!Started()) return nullptr;
  if (addr == nullptr) return Fail(WSAEFAULT), nullptr;
  if (type != WS_AF_INET) return Fail(WSAEAFNOSUPPORT), nullptr;
  // Only a 4-byte IPv4 address is accepted.
  if (len != 4) return Fail(WSAEFAULT), nullptr;
  hostent host{};
  int hostError = 0;
  std::vector<char> buffer;
  const bool found = LookUp(&host, buffer, [&](hostent* h, char* b, size_t n, hostent** out) {
    return gethostbyaddr_r(addr, len, AF_INET, h, b, n, out, &hostError);
  });
  return FoundHost(found, host, hostError);
}

WSOCK32_API int WINAPI WS_gethostname(char* name, int namelen) {
  if (!Started()) return SOCKET_ERROR;
  if (name == nullptr || namelen <= 0) return Fail(WSAEFAULT);
  // The buffer is zeroed and gethostname gets one byte less, so the name stays terminated even if
  // cut short.
  char host[256] = {};
  if (::gethostname(host, sizeof(host) - 1) != 0) return FailFromErrno();
  const size_t length = std::strlen(host);
  // The name and its terminator must fit: "box" needs a namelen of at least 4.
  if (length >= static_cast<size_t>(namelen)) return Fail(WSAEFAULT);
  std::memcpy(name, host, length + 1);
  return 0;
}

WSOCK32_API WS_servent* WINAPI WS_getservbyname(const char* name, const char* proto) {
  if (!Started()) return nullptr;
  if (name == nullptr) return Fail(WSAEFAULT), nullptr;
  servent service{};
  std::vector<char> buffer;
  const bool found = LookUp(&service, buffer, [&](servent* s, char* b, size_t n, servent** out) {
    // A null proto is passed on, and the host then matches any protocol.
    return getservbyname_r(name, proto, s, b, n, out);
  });
  return FoundService(found, service);
}

WSOCK32_API WS_servent* WINAPI WS_getservbyport(int port, const char* proto) {
  if (!Started()) return nullptr;
  servent service{};
  std::vector<char> buffer;
  const bool found = LookUp(&service, buffer, [&](servent* s, char* b, size_t n, servent** out) {
    // The port goes through unchanged, in network byte order, as both interfaces take it.
    return getservbyport_r(port, proto, s, b, n, out);
  });
  return FoundService(found, service);
}

WSOCK32_API WS_protoent* WINAPI WS_getprotobyname(const char* name) {
  if (!Started()) return nullptr;
  if (name == nullptr) return Fail(WSAEFAULT), nullptr;
  protoent protocol{};
  std::vector<char> buffer;
  const bool found = LookUp(&protocol, buffer, [&](protoent* p, char* b, size_t n, protoent** out) {
    return getprotobyname_r(name, p, b, n, out);
  });
  return FoundProtocol(found, protocol);
}

WSOCK32_API WS_protoent* WINAPI WS_getprotobynumber(int number) {
  if (!Started()) return nullptr;
  protoent protocol{};
  std::vector<char> buffer;
  const bool found = LookUp(&protocol, buffer, [&](protoent* p, char* b, size_t n, protoent** out) {
    return getprotobynumber_r(number, p, b, n, out);
  });
  return FoundProtocol(found, protocol);
}

}  // extern "C"
