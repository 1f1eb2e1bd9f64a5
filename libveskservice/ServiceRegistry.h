#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "VeskService.h"

namespace quelt_modem {

// The process's registered services by name (their first 128 characters), and the handles it
// handed out. It owns the names, not the handles. No lock: the daemon calls the entry points
// from one thread at a time.
class ServiceRegistry {
  public:
    // The handle registered under name, or null.
    VeskService* find(const char* name) const;

    // Whether handle is one this registry holds. Anything else was released already (or never
    // came from us) and must not be read.
    bool holds(const VeskService* handle) const { return handles_.count(handle) != 0; }

    void add(VeskService* handle);
    void remove(const VeskService* handle);

  private:
    static std::string_view keyOf(const char* name);

    // std::less<> finds a key by its view, so a lookup copies no name.
    std::map<std::string, VeskService*, std::less<>> entries_;
    std::set<const VeskService*> handles_;
};

}  // namespace quelt_modem
