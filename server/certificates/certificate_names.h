// CertificateNames: the names certificates are ordered for (every bound domain and alias, and the
// installation's own name), as the certificate orders ask for them before each round.
//
//   FunctionNames names([&] { return std::vector<std::string>{"shop.example.com"}; });
//   names.Names();
//
// Thread-safety: Names is called from the orders' thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class CertificateNames {
 public:
  virtual ~CertificateNames() = default;
  virtual std::vector<std::string> Names() const = 0;
};

class FunctionNames : public CertificateNames {
 public:
  explicit FunctionNames(std::function<std::vector<std::string>()> names) : names_(std::move(names)) {}
  std::vector<std::string> Names() const override { return names_(); }

 private:
  std::function<std::vector<std::string>()> names_;
};

}  // namespace velmora
